#include "app/libs/core/files.h"

#include <cerrno>
#include <cstdio>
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

bool saveTable(const engine::Files& files, const nlohmann::json& record, const std::string& name)
{
    const std::filesystem::path target = files.path(name, engine::BaseDir::documents);
    // A name of its own for every save, made here and never followed if something else stands
    // there: two writers on one folder never write into each other's file, and a link planted
    // under a temporary name leads nowhere.
    std::string temporary = target.string() + ".saving-XXXXXX";

    // Invalid UTF-8 in a text becomes U+FFFD instead of failing the whole save.
    const std::string bytes = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The rename replaces what stands under the target's name (a link too), never what it
    // points to.
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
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
