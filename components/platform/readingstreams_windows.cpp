// The streams of platform::readingStream on Windows, whose C runtime cannot make a stream with
// reads of the program's own: each is a placeholder stream on the NUL device, never read, kept in
// a registry with its callbacks. The Windows libmdb is built with its stdio calls on its database
// stream renamed to the functions here (mdbstdio.h), which serve a registered stream from its
// callbacks and hand any other to the C runtime. So what is read through it goes straight from
// readAt into libmdb's page buffer and is never written anywhere.
#define VEDARY_MDBSTDIO_IMPLEMENTATION
#include "platform/mdbstdio.h"
#include "platform/platform.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct ReadingState
{
    std::function<std::int64_t(void *, std::int64_t, std::int64_t)> readAt;
    std::function<std::optional<std::int64_t>()> size;
    std::int64_t position = 0;
    bool failed = false;
};

std::mutex registryMutex;
std::unordered_map<std::FILE *, std::unique_ptr<ReadingState>> &registry()
{
    static std::unordered_map<std::FILE *, std::unique_ptr<ReadingState>> streams;
    return streams;
}

// The state of a stream made by readingStream, or nullptr for any other. A stream is read by one
// thread at a time, its owner's, and its state lasts until that owner closes it.
ReadingState *stateOf(std::FILE *stream)
{
    const std::lock_guard lock(registryMutex);
    const auto found = registry().find(stream);
    return found == registry().end() ? nullptr : found->second.get();
}

} // namespace

namespace platform {

std::FILE *readingStream(std::function<std::int64_t(void *, std::int64_t, std::int64_t)> readAt,
                         std::function<std::optional<std::int64_t>()> size)
{
    std::FILE *placeholder = _wfopen(L"NUL", L"rb");
    if (!placeholder)
        return nullptr;
    auto state = std::make_unique<ReadingState>();
    state->readAt = std::move(readAt);
    state->size = std::move(size);
    const std::lock_guard lock(registryMutex);
    registry()[placeholder] = std::move(state);
    return placeholder;
}

int closeStream(std::FILE *stream)
{
    return vedary_mdb_fclose(stream);
}

bool streamFailed(std::FILE *stream)
{
    return vedary_mdb_ferror(stream) != 0;
}

void clearStreamError(std::FILE *stream)
{
    if (ReadingState *state = stateOf(stream))
        state->failed = false;
    else
        std::clearerr(stream);
}

} // namespace platform

extern "C" {

size_t vedary_mdb_fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    ReadingState *state = stateOf(stream);
    if (!state)
        return std::fread(buffer, size, count, stream);
    if (size == 0 || count == 0)
        return 0;
    const auto wanted = std::int64_t(size * count);
    auto *to = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (done < wanted) {
        const std::int64_t n = state->readAt(to + done, wanted - done, state->position);
        if (n < 0) {
            state->failed = true;
            break;
        }
        if (n == 0)
            break;
        state->position += n;
        done += n;
    }
    return size_t(done) / size;
}

int vedary_mdb_fseeko(FILE *stream, long long offset, int whence)
{
    ReadingState *state = stateOf(stream);
    if (!state)
        return fseeko64(stream, offset, whence);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = state->position;
    } else if (whence == SEEK_END) {
        const std::optional<std::int64_t> end = state->size();
        if (!end) {
            errno = EIO;
            return -1;
        }
        base = *end;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (base + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    state->position = base + offset;
    return 0;
}

long long vedary_mdb_ftello(FILE *stream)
{
    const ReadingState *state = stateOf(stream);
    return state ? state->position : ftello64(stream);
}

int vedary_mdb_ferror(FILE *stream)
{
    const ReadingState *state = stateOf(stream);
    return state ? int(state->failed) : std::ferror(stream);
}

int vedary_mdb_fclose(FILE *stream)
{
    {
        const std::lock_guard lock(registryMutex);
        registry().erase(stream);
    }
    return std::fclose(stream);
}

} // extern "C"
