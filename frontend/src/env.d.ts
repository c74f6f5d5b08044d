/// <reference types="vite/client" />

// The processing sound's address, made by the build (vite.config.js).
declare module 'virtual:processing-sound' {
  const url: string
  export default url
}
