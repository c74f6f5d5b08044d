// Addresses on the product's web site.
export const MANUAL_URL = 'https://www.dezedududi.de/anleitung/'
