import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { makeProcessingWav } from './build/sound.js'

// `import sound from 'virtual:processing-sound'` gives the processing sound
// as a base64 WAV data address, made at build time.
function processingSound() {
  const id = 'virtual:processing-sound'
  return {
    name: 'processing-sound',
    resolveId: (source) => (source === id ? '\0' + id : null),
    load: (resolved) =>
      resolved === '\0' + id
        ? `export default ${JSON.stringify('data:audio/wav;base64,' + makeProcessingWav().toString('base64'))}`
        : null,
  }
}

export default defineConfig({
  plugins: [vue(), processingSound()],
  build: {
    // The sound alone is ~800 kB of base64; everything is served from memory.
    chunkSizeWarningLimit: 2000,
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.js', 'build/**/*.test.js'],
  },
})
