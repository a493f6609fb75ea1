#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "src/engine/host_step.hpp"
#include "src/engine/tests/support.hpp"
#include "src/facts/fault_json.hpp"
#include "src/facts/host_messages_json.hpp"

namespace vesk::engine {
namespace {

namespace fs = std::filesystem;

// The custom host of these tests: a shell script that saves its standard input and
// answers with what the case folder holds (stdout, stderr, exit code).
constexpr std::string_view kHostScript = R"sh(#!/bin/sh
cat > "$1/request.txt"
if [ -f "$1/stdout" ]; then cat "$1/stdout"; fi
if [ -f "$1/stderr" ]; then cat "$1/stderr" >&2; fi
if [ -f "$1/run" ]; then . "$1/run"; fi
if [ -f "$1/code" ]; then exit "$(cat "$1/code")"; fi
exit 0
)sh";

class HostCase {
public:
    HostCase() { put("host.sh", kHostScript); }
    void put(std::string_view name, std::string_view bytes) const { testing::write_file(dir() / name, bytes); }
    void reply(std::string_view stdout_text, std::string_view stderr_text = "", int code = 0) const {
        put("stdout", stdout_text);
        if (!stderr_text.empty()) put("stderr", stderr_text);
        if (code != 0) put("code", std::to_string(code));
    }
    // Extra shell lines run after the output is written.
    void run(std::string_view lines) const { put("run", lines); }
    std::optional<std::string> request_seen() const {
        if (!fs::exists(dir() / "request.txt")) return std::nullopt;
        return testing::read_file(dir() / "request.txt");
    }
    facts::CustomHostSpec spec(std::string_view payload = R"({"zeta":1,"alpha":2})") const {
        facts::CustomHostSpec host;
        host.program = "/bin/sh";
        host.arguments = {(dir() / "host.sh").string(), dir().string()};
        host.timeout_millis = 10'000;
        host.runtime_version = "1.2";
        host.payload = json::parse_value(payload).value();
        return host;
    }

private:
    const fs::path& dir() const { return temp_.path(); }

    testing::TempDir temp_{"vesk-host"};
};

facts::RuleMetadata make_rule(std::string code, bool custom) {
    facts::RuleMetadata rule;
    rule.code = std::move(code);
    rule.custom = custom;
    return rule;
}

// Rules of the catalogue; the map selects some of them.
struct Rules {
    facts::RuleMetadata s201 = make_rule("QVRTS201", false);
    facts::RuleMetadata a001 = make_rule("XQVRTA001", true);
    facts::RuleMetadata b002 = make_rule("XQVRTB002", true);
    facts::RuleMetadata c003 = make_rule("XQVRTC003", true);  // never selected

    SelectedRuleMap selected() const {
        SelectedRuleMap map;
        for (const facts::RuleMetadata* rule : {&b002, &s201, &a001}) map.emplace(rule->code, rule);
        return map;
    }
    SelectedRuleMap built_in_only() const { return SelectedRuleMap{{s201.code, &s201}}; }
};

facts::EvaluateRequest request_with(std::optional<facts::CustomHostSpec> host) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.custom_host = std::move(host);
    return request;
}

std::string error_of(const Result<std::vector<facts::Fault>>& result) {
    return result.ok() ? std::string("<ok>") : result.error();
}

constexpr std::string_view kPrefix = "invalid vesk lifecycle: ";

TEST(HostStep, NoCustomRuleSelectedStartsNothing) {
    Rules rules;
    EXPECT_TRUE(run_custom_rules(request_with(std::nullopt), rules.built_in_only()).value().empty());
    HostCase host;
    facts::CustomHostSpec broken = host.spec("[1]");  // not even looked at
    broken.program = "/nonexistent/host";
    EXPECT_TRUE(run_custom_rules(request_with(broken), rules.built_in_only()).value().empty());
    EXPECT_TRUE(run_custom_rules(request_with(broken), SelectedRuleMap{}).value().empty());
}

TEST(HostStep, RequestLineAndFaultsInReplyOrder) {
    Rules rules;
    HostCase host;
    host.reply(R"({"protocol":1,"runtime_version":"1.2","messages":["hi"],"payload":[)"
               R"({"code":"XQVRTB002","path":"b.sql","line":9,"column":8,"message":"mb","remediation":"rb"},)"
               R"(["XQVRTA001","a.sql",5000000000,2,"ma","ra"]]})"
               "\n",
               "some progress\n");
    auto faults = run_custom_rules(request_with(host.spec(R"({"zeta":1,"alpha":2,"selected_codes":"mine"})")),
                                   rules.selected());
    ASSERT_TRUE(faults.ok()) << faults.error();
    EXPECT_EQ(faults.value(), (std::vector<facts::Fault>{{"XQVRTB002", "b.sql", 9, 8, "mb", "rb"},
                                                         {"XQVRTA001", "a.sql", 5000000000, 2, "ma", "ra"}}));
    // Canonical keys, the caller's selected_codes replaced by the selected custom codes in
    // code order, and one line feed.
    EXPECT_EQ(host.request_seen().value_or("<none>"),
              R"({"payload":{"alpha":2,"selected_codes":["XQVRTA001","XQVRTB002"],"zeta":1},"protocol":1,)"
              R"("runtime_version":"1.2"})"
              "\n");
}

TEST(HostStep, RequestShapeFailures) {
    Rules rules;
    EXPECT_EQ(error_of(run_custom_rules(request_with(std::nullopt), rules.selected())),
              "selected custom vesk rules require a custom host");
    HostCase host;
    for (std::string_view payload : {"[]", "null", "\"x\"", "1"}) {
        EXPECT_EQ(error_of(run_custom_rules(request_with(host.spec(payload)), rules.selected())),
                  "custom vesk host payload must be an object");
    }
    facts::CustomHostSpec blank = host.spec();
    blank.runtime_version = " \u00a0\t";
    EXPECT_EQ(error_of(run_custom_rules(request_with(blank), rules.selected())),
              std::string(kPrefix) + "custom host runtime version must be non-empty");
    EXPECT_FALSE(host.request_seen().has_value());  // nothing was started
}

TEST(HostStep, WhatRunsComesOnlyFromProgramAndArguments) {
    Rules rules;
    HostCase host;
    facts::CustomHostSpec nul_program = host.spec();
    nul_program.program = std::string("/bin/sh\0-c", 10);
    EXPECT_EQ(error_of(run_custom_rules(request_with(nul_program), rules.selected())),
              std::string(kPrefix) + "could not launch custom host: program name holds a NUL byte");
    facts::CustomHostSpec nul_argument = host.spec();
    nul_argument.arguments[1] += std::string("\0; rm -rf /", 11);
    EXPECT_EQ(error_of(run_custom_rules(request_with(nul_argument), rules.selected())),
              std::string(kPrefix) + "could not launch custom host: argument 2 holds a NUL byte");
    EXPECT_FALSE(host.request_seen().has_value());

    facts::CustomHostSpec missing = host.spec();
    missing.program = "/nonexistent/vesk-host";
    EXPECT_EQ(error_of(run_custom_rules(request_with(missing), rules.selected())),
              std::string(kPrefix) + "could not launch custom host: No such file or directory (os error 2)");

    // A payload naming programs or shell text is data on standard input, nothing more.
    host.reply(R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[]})");
    auto quiet = run_custom_rules(
        request_with(host.spec(R"j({"program":"/bin/false","arguments":["$(touch pwned)"]})j")), rules.selected());
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    EXPECT_NE(host.request_seen().value_or("").find("\"$(touch pwned)\""), std::string::npos);
}

struct ReplyCase {
    std::string_view name;
    std::string_view stdout_text;
    std::string_view stderr_text;
    int code;
    std::string message;  // after "invalid vesk lifecycle: ", or the whole text when it starts with '!'
};

TEST(HostStep, ReplyChecksInOrder) {
    Rules rules;
    const std::string no_reply = facts::parse_custom_host_response("").error();
    const std::string bad_payload = facts::read_fault_list_value(json::parse_value(R"({"a":1})").value()).error();
    const std::string short_fault = facts::read_fault_list_value(json::parse_value(R"([["X"]])").value()).error();
    const std::vector<ReplyCase> cases{
        {"exit code alone", "", "", 3, "custom host failed: process exited with exit code: 3"},
        {"exit code with standard error", "ignored", "  boom\n", 1, "custom host failed: boom"},
        {"standard error that is only white space", "", " \n\t", 2, "custom host failed: process exited with exit code: 2"},
        {"no output", "", "", 0, "invalid custom-host response: " + no_reply},
        {"not JSON", "hello", "", 0, "invalid custom-host response: expected value at line 1 column 1"},
        {"two replies", R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[]} {})", "", 0,
         "invalid custom-host response: trailing characters at line 1 column 67"},
        {"protocol", R"({"protocol":2,"runtime_version":"x","messages":[],"payload":[]})", "", 0,
         "incompatible custom-host protocol 2; expected 1"},
        {"blank runtime version", R"({"protocol":1,"runtime_version":"   ","messages":[],"payload":[]})", "", 0,
         "invalid custom-host response: runtime_version must be non-empty"},
        {"runtime version with a space", R"({"protocol":1,"runtime_version":" 1.2","messages":[],"payload":[]})", "",
         0, "custom-host runtime version  1.2 does not match 1.2"},
        {"error only", R"({"protocol":1,"runtime_version":"1.2","messages":[],"error":" bad thing "})", "", 0,
         "custom host failed:  bad thing "},
        {"blank error", R"({"protocol":1,"runtime_version":"1.2","messages":[],"error":"  "})", "", 0,
         "invalid custom-host response: response must contain exactly one non-empty error or payload"},
        {"error and payload", R"({"protocol":1,"runtime_version":"1.2","messages":[],"error":"e","payload":[]})", "",
         0, "invalid custom-host response: response must contain exactly one non-empty error or payload"},
        {"neither", R"({"protocol":1,"runtime_version":"1.2","messages":[],"error":null,"payload":null})", "", 0,
         "invalid custom-host response: response must contain exactly one non-empty error or payload"},
        {"payload not a list", R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":{"a":1}})", "", 0,
         "invalid custom-host response: " + bad_payload},
        {"short fault", R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[["X"]]})", "", 0,
         "invalid custom-host response: " + short_fault},
        {"fault for a built-in rule",
         R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[["XQVRTA001","p",1,1,"m","r"],)"
         R"(["QVRTS201","p",1,1,"m","r"]]})",
         "", 0, "!custom vesk host returned a fault for unselected rule QVRTS201"},
        {"fault for an unselected custom rule",
         R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[["XQVRTC003","p",1,1,"m","r"]]})", "", 0,
         "!custom vesk host returned a fault for unselected rule XQVRTC003"},
        {"fault for an unknown rule",
         R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[["nope","p",1,1,"m","r"]]})", "", 0,
         "!custom vesk host returned a fault for unselected rule nope"},
        {"empty payload whatever standard error says", R"({"protocol":1,"runtime_version":"1.2","messages":[],"payload":[]})",
         "warning: something\n", 0, "<ok>"},
    };
    for (const ReplyCase& c : cases) {
        HostCase host;
        host.reply(c.stdout_text, c.stderr_text, c.code);
        const std::string expected = c.message == "<ok>"    ? c.message
                                     : c.message[0] == '!' ? c.message.substr(1)
                                                           : std::string(kPrefix) + c.message;
        EXPECT_EQ(error_of(run_custom_rules(request_with(host.spec()), rules.selected())), expected) << c.name;
    }
}

TEST(HostStep, RunnerLimits) {
    Rules rules;
    const struct {
        const char* script;  // shell lines the host runs
        std::uint64_t timeout_millis;
        const char* message;
    } cases[] = {
        {"sleep 5\n", 150, "custom host exceeded its 150ms execution timeout"},
        {"head -c 16777217 /dev/zero\n", 10'000, "custom host stdout exceeded its 16777216-byte capture limit"},
        {"head -c 1048577 /dev/zero >&2\n", 10'000, "custom host stderr exceeded its 1048576-byte capture limit"},
        {"kill -9 $$\n", 10'000, "custom host failed: process exited with exit code: 137"},
    };
    for (const auto& c : cases) {
        HostCase host;
        host.run(c.script);
        facts::CustomHostSpec spec = host.spec();
        spec.timeout_millis = c.timeout_millis;
        EXPECT_EQ(error_of(run_custom_rules(request_with(spec), rules.selected())), std::string(kPrefix) + c.message)
            << c.script;
    }
}

TEST(HostStep, InvokeGivesTheValidatedReply) {
    HostCase host;
    host.reply(R"({"protocol":1,"runtime_version":"1.2","messages":["one","two"],"payload":[]})",
               "\n  note \xff\n\n");
    facts::CustomHostRequest request;
    request.runtime_version = "1.2";
    request.payload = json::parse_value("{}").value();
    policy::CustomHostInvocation invocation;
    invocation.program = "/bin/sh";
    invocation.arguments = host.spec().arguments;
    invocation.timeout = policy::HostDuration::from_millis(10'000);
    auto reply = invoke_custom_host(request, invocation);
    ASSERT_TRUE(reply.ok()) << reply.error().message();
    const CustomHostReply& validated = reply.value();
    EXPECT_EQ(validated.protocol, 1u);
    EXPECT_EQ(validated.runtime_version, "1.2");
    // The trimmed standard error, its invalid byte replaced, after the reply's messages.
    EXPECT_EQ(validated.messages, (std::vector<std::string>{"one", "two", "note \xef\xbf\xbd"}));
    EXPECT_TRUE(validated.faults.empty());
    EXPECT_EQ(host.request_seen().value_or(""), "{\"payload\":{},\"protocol\":1,\"runtime_version\":\"1.2\"}\n");

    auto message = [&](const facts::CustomHostRequest& r, const policy::CustomHostInvocation& i) {
        auto failed = invoke_custom_host(r, i);
        return failed.ok() ? std::string("<ok>") : failed.error().message();
    };
    facts::CustomHostRequest protocol = request;
    protocol.protocol = 2;
    protocol.runtime_version = "";  // the protocol is checked first
    EXPECT_EQ(message(protocol, invocation), "incompatible custom-host protocol 2; expected 1");
    policy::CustomHostInvocation no_room = invocation;
    no_room.stderr_limit = 0;
    EXPECT_EQ(message(request, no_room), "custom host output limits must be greater than zero");
}

TEST(HostStep, ExitStatusText) {
    EXPECT_EQ(exit_status_text(3), "exit code: 3");
    EXPECT_EQ(exit_status_text(255), "exit code: 255");
    EXPECT_EQ(exit_status_text(INT_MAX), "exit code: 2147483647");
    EXPECT_EQ(exit_status_text(-1), "exit code: 0xffffffff");
    EXPECT_EQ(exit_status_text(INT_MIN), "exit code: 0x80000000");
    EXPECT_EQ(exit_status_text(-1073741819), "exit code: 0xc0000005");
}

TEST(HostStep, SelectedCustomCodes) {
    Rules rules;
    EXPECT_EQ(json::to_string(selected_custom_codes(rules.selected())), R"(["XQVRTA001","XQVRTB002"])");
    EXPECT_EQ(json::to_string(selected_custom_codes(rules.built_in_only())), "[]");
}

}  // namespace
}  // namespace vesk::engine
