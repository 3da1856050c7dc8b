#include "base/file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

namespace vellomar::base {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
    UniqueFd read;
    UniqueFd write;

    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read.reset(ends[0]);
            write.reset(ends[1]);
        }
    }
};

// A different byte at every position, so that a piece lost, doubled or moved shows.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A regular file in memory holding `bytes`, read from its start.
UniqueFd memory_file(const std::string& bytes)
{
    UniqueFd fd(::memfd_create("vellomar-test", MFD_CLOEXEC));
    if (fd && ::pwrite(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        fd.reset();
    return fd;
}

TEST(UniqueFd, ClosesWhatItHoldsExactlyOnce)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.read && pipe.write);
    const int first = pipe.read.get();
    const int second = pipe.write.get();

    UniqueFd moved(std::move(pipe.read));
    EXPECT_FALSE(pipe.read);
    EXPECT_EQ(moved.get(), first);
    EXPECT_TRUE(is_open(first));

    // Taking another descriptor closes the one held.
    moved = std::move(pipe.write);
    EXPECT_FALSE(is_open(first));
    EXPECT_TRUE(is_open(second));

    const int released = moved.release();
    EXPECT_EQ(released, second);
    EXPECT_FALSE(moved);
    {
        UniqueFd again(released);
    }
    EXPECT_FALSE(is_open(second));
}

TEST(UniqueFd, CloseReportsItsErrorAndLetsGoEitherWay)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.read);
    const int number = pipe.read.get();
    EXPECT_TRUE(pipe.read.close());
    EXPECT_FALSE(pipe.read);
    EXPECT_FALSE(is_open(number));

    // A descriptor that is no longer open: the error is the caller's to report.
    UniqueFd stale(number);
    EXPECT_EQ(stale.close(), std::unexpected(EBADF));
    EXPECT_FALSE(stale);
}

// A regular file is read whole whatever its caller expected: the size it had when looked at may
// have changed since.
TEST(ReadToEnd, ReadsTheWholeFileWhateverTheHint)
{
    const std::string bytes = pattern(200'000);
    for (std::size_t hint : {std::size_t(0), bytes.size(), bytes.size() / 2, bytes.size() * 2, std::size_t(1)}) {
        UniqueFd file = memory_file(bytes);
        ASSERT_TRUE(file);
        auto read = read_to_end(file.get(), hint);
        ASSERT_TRUE(read) << hint;
        EXPECT_TRUE(*read == bytes) << "hint " << hint << ": " << read->size() << " bytes";
    }
    UniqueFd empty = memory_file("");
    EXPECT_EQ(read_to_end(empty.get(), 0), std::string());
}

TEST(FileIo, FailuresAreTheirErrno)
{
    UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    Pipe closed_reader;
    closed_reader.read.reset();
    std::signal(SIGPIPE, SIG_IGN);

    std::byte buffer[16];
    struct Case {
        const char* what;
        std::function<Errno()> error;
        Errno expected;
    };
    const Case cases[] = {
        {"read_some of a folder", [&] { return read_some(folder.get(), buffer).error(); }, EISDIR},
        {"read_full of a folder", [&] { return read_full(folder.get(), buffer).error(); }, EISDIR},
        {"read_to_end of a folder", [&] { return read_to_end(folder.get()).error(); }, EISDIR},
        {"read_to_end of no descriptor", [] { return read_to_end(-1, 10).error(); }, EBADF},
        {"write_all to a folder", [&] { return write_all(folder.get(), "x").error(); }, EBADF},
        {"write_all without a reader", [&] { return write_all(closed_reader.write.get(), "x").error(); }, EPIPE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error(), c.expected) << c.what;
}

std::atomic<int> signals_seen{0};

void count_signal(int) { ++signals_seen; }

// For a helper thread: the signals then all go to the call under test.
void ignore_alarms_in_this_thread()
{
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
}

// SIGALRM every half millisecond, with a handler that does not restart system calls: a read or
// write that blocks is interrupted again and again.
class Interrupted : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction action {};
        action.sa_handler = count_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(::sigaction(SIGALRM, &action, &m_old_action), 0);
        const itimerval every = {{0, 500}, {0, 500}};
        ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
        signals_seen = 0;
        std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override
    {
        const itimerval off = {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &m_old_action, nullptr);
    }

private:
    struct sigaction m_old_action {};
};

// The pipe holds far less than is written, so the writer blocks while a slow reader drains it.
TEST_F(Interrupted, WriteAllCarriesEveryByteThroughAPipe)
{
    const std::string bytes = pattern(4 << 20);
    Pipe pipe;
    ASSERT_TRUE(pipe.read && pipe.write);

    Result<std::string, Errno> read = std::unexpected(0);
    std::thread reader([&] {
        ignore_alarms_in_this_thread();
        // Slow at first, so that the writer waits on a full pipe.
        std::byte some[4096];
        std::string start;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto n = read_full(pipe.read.get(), some);
            if (!n)
                break;
            start.append(reinterpret_cast<const char*>(some), *n);
        }
        read = read_to_end(pipe.read.get());
        if (read)
            read->insert(0, start);
        // A reader that stops early must not leave the writer waiting for ever.
        pipe.read.reset();
    });
    const Result<void, Errno> written = write_all(pipe.write.get(), bytes);
    pipe.write.reset();
    reader.join();

    EXPECT_TRUE(written) << written.error();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size(), bytes.size());
    EXPECT_TRUE(*read == bytes);
    EXPECT_GT(signals_seen.load(), 0);
}

// A read that waits on an empty pipe is interrupted before the first byte comes.
TEST_F(Interrupted, ReadSomeWaitsOnThroughSignals)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.read && pipe.write);
    std::thread writer([&] {
        ignore_alarms_in_this_thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)write_all(pipe.write.get(), "late");
    });
    std::byte into[16];
    auto n = read_some(pipe.read.get(), into);
    writer.join();

    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(into), *n), "late");
    EXPECT_GT(signals_seen.load(), 0);
}

}  // namespace
}  // namespace vellomar::base
