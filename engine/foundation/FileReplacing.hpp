#pragma once
// Files written whole (saved images, waves, screenshots, cached resources) never appear half
// written and never lose what was there: the bytes go to "<path>.<process id>.part" beside the
// target, which is renamed over the target only once every byte is on disk. A run that dies in
// between leaves its part file behind; RemoveStalePartFiles clears those of dead processes.

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // Writes bytes to path through a temporary file in the same folder that replaces path once
    // every byte is written, on the disk (flushed) and its size checked. Creates the parent folders. False (logged) on
    // failure, with path left as it was and no temporary file left behind.
    bool WriteFileReplacing(const String& path, const void* data, int64 size);

    // The temporary name WriteFileReplacing uses for path in this process.
    String PartFilePath(const String& path);

    // For files another writer makes whole (an encoder writing to a path of its own): renames
    // the finished part file of path over path. False (logged) when it cannot, with the part file
    // deleted and path as it was.
    bool ReplaceWithPartFile(const String& path);

    // Deletes the "<name>.<process id>.part" files below folder (its subfolders included) whose
    // process has ended. Part files of running processes, this one included, and every other
    // file stay. Returns the number of files deleted.
    int32 RemoveStalePartFiles(const String& folder);

    // Deletes the part files WriteFileReplacing left for path whose process has ended: the files
    // "<file name of path>.<process id>.part" in path's own folder, and nothing else (no subfolder,
    // no link, no other name). Returns the number of files deleted.
    int32 RemoveStalePartFilesOf(const String& path);
}
