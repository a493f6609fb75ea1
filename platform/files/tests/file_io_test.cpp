#include "platform/files/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vesk::files {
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
        SystemResult<UniqueFd> fd = open_retrying(path, O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(fd.ok());
        std::string out = "left over";
        EXPECT_TRUE(read_to_end(fd->get(), out, hint).ok());
        EXPECT_EQ(out, bytes);
    }
    SystemResult<UniqueFd> folder = open_retrying("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(folder.ok());
    SystemResult<UniqueFd> fd = openat_retrying(folder->get(), path + 5, O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(fd.ok());
    std::string out;
    EXPECT_TRUE(read_to_end(fd->get(), out, 0).ok());
    EXPECT_EQ(out, bytes);
    ::unlink(path);

    // A folder opens but does not read.
    SystemStatus read_folder = read_to_end(folder->get(), out, 0);
    ASSERT_FALSE(read_folder.ok());
    EXPECT_EQ(read_folder.error().code, EISDIR);
    SystemResult<UniqueFd> missing = open_retrying("/nonexistent/vesk", O_RDONLY);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is_not_found());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(errno_text(ENOENT), "No such file or directory (os error 2)");
}

// A file that never ends (or one larger than the limit) fails with EFBIG after at most
// the limit, whatever its size said; a file of exactly the limit is read whole.
TEST(FileIo, ReadToEndIsBounded) {
    constexpr std::size_t kLimit = 1 << 20;
    for (const char* endless : {"/dev/zero", "/proc/self/pagemap"}) {
        SCOPED_TRACE(endless);
        SystemResult<UniqueFd> fd = open_retrying(endless, O_RDONLY | O_CLOEXEC);
        if (!fd.ok()) continue;  // pagemap may be closed to us
        std::string out;
        SystemStatus read = read_to_end(fd->get(), out, 0, kLimit);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, EFBIG);
        EXPECT_LE(out.size(), kLimit);
    }
    char path[] = "/tmp/vesk-file-io-XXXXXX";
    const UniqueFd made(::mkstemp(path));
    ASSERT_TRUE(made.valid());
    const std::string bytes(kLimit, 'x');
    ASSERT_EQ(::write(made.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (const std::size_t hint : {std::size_t{0}, kLimit}) {
        SystemResult<UniqueFd> fd = open_retrying(path, O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(fd.ok());
        std::string out;
        EXPECT_TRUE(read_to_end(fd->get(), out, hint, kLimit).ok());
        EXPECT_EQ(out.size(), kLimit);
        // One byte less allowed: refused by its size before any read, or by the read.
        SystemResult<UniqueFd> again = open_retrying(path, O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(again.ok());
        SystemStatus over = read_to_end(again->get(), out, hint, kLimit - 1);
        ASSERT_FALSE(over.ok());
        EXPECT_EQ(over.error().code, EFBIG);
    }
    ::unlink(path);
    EXPECT_EQ(errno_text(EFBIG), "File too large (os error 27)");
}

TEST(FileIo, WriteAllAndCreateFolders) {
    char root[] = "/tmp/vesk-file-io-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    const std::filesystem::path deep = std::filesystem::path(root) / "a" / "b" / "c";
    ASSERT_TRUE(create_folders(deep).ok());
    ASSERT_TRUE(create_folders(deep).ok());  // already there
    const std::filesystem::path file = deep / "f";
    {
        SystemResult<UniqueFd> fd = open_retrying(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_TRUE(fd.ok());
        EXPECT_TRUE(write_all(fd->get(), std::string(100'000, 'x')).ok());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100'000);

    // A file where a folder should be.
    SystemStatus blocked = create_folders(file / "below");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code, ENOTDIR);
    SystemStatus taken = create_folders(file);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().code, EEXIST);

    // A descriptor open for reading only refuses the write.
    SystemResult<UniqueFd> reading = open_retrying(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(reading.ok());
    SystemStatus refused = write_all(reading->get(), "y");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, EBADF);
    std::filesystem::remove_all(root);
}

// A folder removed by someone else while it is being made is made again; the cause of
// any failure is the real one, never "File exists" for a folder that is simply gone.
TEST(FileIo, CreateFoldersWhileAnotherRemovesThem) {
    char root[] = "/tmp/vesk-file-io-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    const std::filesystem::path top = std::filesystem::path(root) / "a";
    const std::filesystem::path deep = top / "b" / "c";
    std::atomic<bool> done{false};
    std::thread remover([&] {
        while (!done.load()) {
            std::error_code ignored;
            std::filesystem::remove_all(top, ignored);
        }
    });
    std::vector<std::string> wrong;
    for (int i = 0; i < 20'000 && wrong.size() < 5; ++i) {
        SystemStatus made = create_folders(deep);
        // The remover may still win outright (a parent gone between two steps more
        // times than the bound allows): then the cause is that it is missing.
        if (!made.ok() && made.error().code != ENOENT) wrong.push_back(made.error().text);
    }
    done = true;
    remover.join();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    std::filesystem::remove_all(root);
}

TEST(FileIo, NulBytes) {
    EXPECT_FALSE(holds_nul("a/b.sql"));
    EXPECT_TRUE(holds_nul(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vesk::files
