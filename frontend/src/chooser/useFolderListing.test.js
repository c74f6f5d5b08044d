import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { useFolderListing } from './useFolderListing.js'

// A listing backend whose answers the test releases by hand, in any order.
function heldLists() {
  const pending = []
  const list = (body) => new Promise((resolve, reject) => pending.push({ body, resolve, reject }))
  return { list, pending }
}

const listing = (path, names) => ({ path, parent: '/', home: '/home/anna', entries: names.map((name) => ({ name, folder: true })) })

describe('useFolderListing', () => {
  it('keeps the folder asked for last when an earlier answer comes late', async () => {
    const { list, pending } = heldLists()
    const heard = []
    const l = useFolderListing(ref(['*.pdf']), { list, onListed: (p) => heard.push(p) })
    const slow = l.show('/start')
    const typed = l.show('/scans')
    expect(pending.map((p) => p.body)).toEqual([
      { path: '/start', patterns: ['*.pdf'] },
      { path: '/scans', patterns: ['*.pdf'] },
    ])
    pending[1].resolve(listing('/scans', ['2026']))
    expect(await typed).toBe(true)
    pending[0].resolve(listing('/start', ['alt']))
    expect(await slow).toBe(null)
    expect([l.folder.value, l.entries.value.map((e) => e.name), heard]).toEqual(['/scans', ['2026'], ['/scans']])
    expect(l.listed.value).toBe(true)
  })

  it('leaves nothing to choose from a folder that cannot be listed', async () => {
    const { list, pending } = heldLists()
    const l = useFolderListing(ref([]), { list })
    const first = l.show('/scans')
    pending[0].resolve(listing('/scans', ['2026']))
    await first
    l.selected.value = '/scans/2026'
    const denied = l.show('/root')
    pending[1].reject(new Error('Zugriff verweigert: /root'))
    expect(await denied).toBe(false)
    expect([l.folder.value, l.entries.value, l.selected.value, l.error.value, l.listed.value]).toEqual([
      '', [], '', 'Zugriff verweigert: /root', false,
    ])
  })

  it('shows the first of several start folders that can be listed', async () => {
    const tried = []
    const list = async ({ path }) => {
      tried.push(path)
      if (path !== '/home/anna') throw new Error('weg')
      return listing(path, [])
    }
    const l = useFolderListing(ref([]), { list })
    await l.showFirstReadable(['/gone', '/home/anna', '/'])
    expect([tried, l.folder.value]).toEqual([['/gone', '/home/anna'], '/home/anna'])
  })
})
