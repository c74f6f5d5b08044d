#pragma once
// The folder-event source behind FolderWatcher: reports what happens in
// one folder (not its subfolders). The Linux source is inotify; tests hand
// in sources of their own, for example one that delivers nothing, as a
// network share does.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/util/error.h"

namespace zerlino {

struct FolderEvent {
    std::string path;      // the watched folder joined with the entry's name
    bool created = false;  // created in the folder, moved into it, or renamed to this name inside it
    bool written = false;  // a writer closed the file after writing to it
    bool isDir = false;    // the entry is a folder
};

class FolderEventSource {
public:
    virtual ~FolderEventSource() = default;

    // Starts watching `dir` itself. Fails when it does not exist, is not a
    // folder or cannot be watched; the text is the system's reason.
    virtual Result<> addFolder(const std::string& dir) = 0;

    struct Batch {
        std::vector<FolderEvent> events;  // in the order they happened
        std::vector<Error> errors;        // e.g. lost events after an overflow
        bool closed = false;              // close() was called; nothing more will come
    };
    // Waits at most `timeout` for events or errors; an empty batch when the
    // time ran out. A zero timeout only collects what is already there.
    virtual Batch next(std::chrono::milliseconds timeout) = 0;

    // Ends the streams: a waiting next() returns at once with `closed` set.
    // Safe to call from another thread, and more than once.
    virtual void close() = 0;
};

// The inotify source (created and moved-in entries are "created", a close
// after writing is "written").
Result<std::unique_ptr<FolderEventSource>> makeInotifySource();

}  // namespace zerlino
