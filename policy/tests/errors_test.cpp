#include "policy/errors.hpp"

#include "platform/base/echo.hpp"

#include <gtest/gtest.h>

namespace vesk::policy {
namespace {

using namespace error;

TEST(PolicyErrorTest, EveryTemplateRendersItsPayloadInOrder) {
    struct Case {
        PolicyError error;
        const char* text;
    };
    const Case cases[] = {
        {UnsupportedBatchSchema{2, 1}, "unsupported analysis batch schema 2; expected 1"},
        {MissingCapabilities{{"a", "b c"}}, "analysis runtime is missing required capabilities: a, b c"},
        {MissingCapabilities{{}}, "analysis runtime is missing required capabilities: "},
        {InvalidRepositoryPath{"/x"}, "path must be repository-relative POSIX text: /x"},
        {InvalidPathPattern{"["}, "invalid repository path pattern: ["},
        {ExpectedExactRuleCode{"QVRT"}, "expected one exact rule code: QVRT"},
        {Message{""}, ""},
        {Message{"plain"}, "plain"},
        {StaleSuppression{"QVRTR501", "models/a.sql", std::nullopt, "legacy"},
         "rule suppression no longer matches a finding: QVRTR501 models/a.sql. Remove it or update its scope. Reason: legacy"},
        {StaleSuppression{"QVRTR501", "models/a.sql", std::string(), "r"},
         "rule suppression no longer matches a finding: QVRTR501 models/a.sql::. Remove it or update its scope. Reason: r"},
        {Serialization{"x"}, "serialization failed: x"},
        {Cache{"x"}, "cache operation failed: x"},
        {Launch{"x"}, "could not launch custom host: x"},
        {HostFailed{"x"}, "custom host failed: x"},
        {Timeout{0}, "custom host exceeded its 0ms execution timeout"},
        {Timeout{18446744073709551615ull}, "custom host exceeded its 18446744073709551615ms execution timeout"},
        {CaptureLimit{1048576, CaptureStream::Stderr}, "custom host stderr exceeded its 1048576-byte capture limit"},
        {CaptureLimit{16777216, CaptureStream::Stdout}, "custom host stdout exceeded its 16777216-byte capture limit"},
        {IncompatibleProtocol{4294967295u, 1}, "incompatible custom-host protocol 4294967295; expected 1"},
        {RuntimeVersionMismatch{"2", "1"}, "custom-host runtime version 2 does not match 1"},
        {InvalidResponse{"x"}, "invalid custom-host response: x"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

// A payload that repeats an input is repeated as it is, NUL bytes included, up to the
// echo bound and cut beyond it with the count of the rest; the host's texts are whole.
TEST(PolicyErrorTest, InputsAreRepeatedUpToTheBound) {
    const std::string huge(kEchoBytes + 1000, 'p');
    const std::string shown = std::string(kEchoBytes, 'p') + "... (1000 more bytes)";
    const std::string nul("a\0b", 3);
    const std::string long_path(300, 'l');
    struct Case {
        PolicyError error;
        std::string text;
    };
    const Case cases[] = {
        {InvalidRepositoryPath{huge}, "path must be repository-relative POSIX text: " + shown},
        {InvalidRepositoryPath{nul}, "path must be repository-relative POSIX text: " + nul},
        {InvalidRepositoryPath{long_path}, "path must be repository-relative POSIX text: " + long_path},
        {InvalidPathPattern{huge}, "invalid repository path pattern: " + shown},
        {ExpectedExactRuleCode{nul}, "expected one exact rule code: " + nul},
        {StaleSuppression{huge, nul, huge, huge},
         "rule suppression no longer matches a finding: " + shown + " " + nul + "::" + shown +
             ". Remove it or update its scope. Reason: " + shown},
        {RuntimeVersionMismatch{huge, nul}, "custom-host runtime version " + shown + " does not match " + nul},
        {HostFailed{huge}, "custom host failed: " + huge},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(PolicyErrorTest, CopyIsDeepAndRendersTheSame) {
    auto original = std::make_unique<PolicyError>(StaleSuppression{"QVRTR501", "p", std::string("sym"), "why"});
    PolicyError copy = *original;
    const std::string expected = original->message();
    original.reset();
    EXPECT_EQ(copy.message(), expected);
    EXPECT_EQ(copy.index(), 6u);
}

}  // namespace
}  // namespace vesk::policy
