import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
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

// The PDF renderer's data files (standard fonts, character maps, colour
// profiles and its WebAssembly decoders for JBIG2 and JPEG 2000 scans), served
// under pdfjs/ next to the bundle.
function pdfjsData() {
  const root = path.resolve('node_modules/pdfjs-dist')
  return {
    name: 'pdfjs-data',
    apply: 'build',
    generateBundle() {
      for (const folder of ['standard_fonts', 'cmaps', 'iccs', 'wasm'])
        for (const file of readdirSync(path.join(root, folder)))
          if (!file.startsWith('LICENSE'))
            this.emitFile({
              type: 'asset',
              fileName: `pdfjs/${folder}/${file}`,
              source: readFileSync(path.join(root, folder, file)),
            })
    },
  }
}

export default defineConfig({
  plugins: [vue(), processingSound(), pdfjsData()],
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
