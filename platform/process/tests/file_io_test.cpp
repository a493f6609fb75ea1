#include "platform/process/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/process/system_error.hpp"
#include "platform/process/unique_fd.hpp"

namespace vesk::process {
namespace {

// Whatever the size hint says, the text is the whole file: a hint below the size (the
// file grew since it was looked at), at it, or above it (the file shrank).
TEST(FileIo, ReadToEndWhateverTheHint) {
    char path[] = "/tmp/vesk-file-io-XXXXXX";
    const UniqueFd made(::mkstemp(path));
    ASSERT_TRUE(made.valid());
    std::string bytes(200'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    ASSERT_EQ(::write(made.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (const std::size_t hint : {std::size_t{0}, std::size_t{10}, bytes.size(), bytes.size() + 4096}) {
        SCOPED_TRACE(hint);
        const UniqueFd fd(open_retrying(path, O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        std::string out = "left over";
        EXPECT_EQ(read_to_end(fd.get(), out, hint), 0);
        EXPECT_EQ(out, bytes);
    }
    const UniqueFd folder(open_retrying("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    const UniqueFd fd(openat_retrying(folder.get(), path + 5, O_RDONLY | O_CLOEXEC));
    std::string out;
    EXPECT_EQ(read_to_end(fd.get(), out, 0), 0);
    EXPECT_EQ(out, bytes);
    ::unlink(path);

    // A folder opens but does not read.
    EXPECT_EQ(read_to_end(folder.get(), out, 0), EISDIR);
    EXPECT_EQ(open_retrying("/nonexistent/vesk", O_RDONLY), -1);
    EXPECT_EQ(errno_text(errno), "No such file or directory (os error 2)");
}

TEST(FileIo, NulBytes) {
    EXPECT_FALSE(holds_nul("a/b.sql"));
    EXPECT_TRUE(holds_nul(std::string("a\0b", 3)));
    EXPECT_EQ(show_nul_bytes(std::string("\0a\0\0b\0", 6)), "\\0a\\0\\0b\\0");
    EXPECT_EQ(show_nul_bytes("a\\0"), "a\\0");
}

}  // namespace
}  // namespace vesk::process
