#include "app/libs/api/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

namespace kalvo::files {

namespace {

bool writeAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// Walks a document without building it: false (which ends the walk) at the first error or
// at nesting deeper than maxDocumentDepth.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++m_depth <= maxDocumentDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --m_depth >= 0; }
    bool start_array(std::size_t) override { return ++m_depth <= maxDocumentDepth; }
    bool end_array() override { return --m_depth >= 0; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int m_depth = 0;
};

// The temporary names of saves into `target`: the name, ".saving-" and six letters or digits.
bool isTemporaryOf(const std::string& entry, const std::string& target)
{
    const std::string prefix = target + ".saving-";
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A save lasts milliseconds: a temporary file untouched for this long belongs to none that
// still runs (another process's save into the same folder included).
constexpr auto abandonedAfter = std::chrono::minutes(2);

void removeAbandonedTemporaries(const std::filesystem::path& target)
{
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        std::error_code ignored;
        if (!isTemporaryOf(entry.path().filename().string(), target.filename().string()) || !entry.is_regular_file(ignored) || entry.is_symlink(ignored))
            continue;
        const auto written = entry.last_write_time(ignored);
        if (!ignored && now - written > abandonedAfter)
            std::filesystem::remove(entry.path(), ignored);
    }
}

// Makes the rename itself durable.
void syncDirectory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}

bool saveTable(const engine::Files& files, const nlohmann::json& record, const std::string& name, std::string* failure)
{
    auto fail = [failure](const char* step) {
        if (failure)
            *failure = std::string(step) + ": " + std::strerror(errno);
        return false;
    };
    const std::filesystem::path target = files.path(name, engine::BaseDir::documents);
    // A name of its own for every save, made here and never followed if something else stands
    // there: two writers on one folder never write into each other's file, and a link planted
    // under a temporary name leads nowhere.
    std::string temporary = target.string() + ".saving-XXXXXX";

    // Invalid UTF-8 in a text becomes U+FFFD instead of failing the whole save.
    const std::string bytes = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail("create");
    const char* failed = !writeAll(fd, bytes) ? "write" : ::fsync(fd) != 0 ? "sync" : nullptr;
    if (::close(fd) != 0 && !failed)
        failed = "close";
    // The rename replaces what stands under the target's name (a link too), never what it
    // points to.
    if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0)
        failed = "rename";
    if (failed) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        errno = reason;
        return fail(failed);
    }
    syncDirectory(target.parent_path());
    return true;
}

nlohmann::json readTable(const engine::Files& files, const std::string& name)
{
    std::ifstream in(files.path(name, engine::BaseDir::documents), std::ios::binary);
    if (!in)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    std::string contents;
    char chunk[1 << 16];
    while (contents.size() <= maxDocumentBytes && in.read(chunk, sizeof chunk).gcount() > 0)
        contents.append(chunk, static_cast<size_t>(in.gcount()));
    DepthCheck check;
    if (contents.size() > maxDocumentBytes || !nlohmann::json::sax_parse(contents, &check))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(contents, nullptr, false);
}

nlohmann::json loadTable(const engine::Files& files, const nlohmann::json& defaults, const std::string& name)
{
    removeAbandonedTemporaries(files.path(name, engine::BaseDir::documents));
    nlohmann::json stored = readTable(files, name);
    if (stored.is_discarded() || !stored.is_object())
        return defaults;

    if (defaults.is_object()) {
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            // Only missing top-level members are filled in; json values copy deeply.
            if (!stored.contains(it.key()))
                stored[it.key()] = it.value();
        }
    }
    saveTable(files, stored, name);
    return stored;
}

}
