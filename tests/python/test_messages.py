"""Every message the module raises whose words are fixed, exactly, each with an input
that produces it: the paths, selectors, keys and codes a message repeats appear as
given (a NUL byte included) up to 4 KiB, the longest path the system takes, and cut
beyond that with the count of the bytes left out."""
import hashlib
import json
import sys

import pytest

import _vesk_native as native
from conftest import HOST_SOURCE, custom_rule, fault, model

BOUND = 4096
LONG = "k" * 5000
REJECTED = "invalid vesk lifecycle: path must be repository-relative POSIX text: "
REQUEST_KEYS = ("one of `version`, `project_dir`, `config`, `models`, `sql_tests`, `sql_scenarios`, `public_enums`, "
                "`public_constants`, `scope_index`, `custom_rules`, `custom_host`, `project_fingerprint`")


def cut(text):
    """An ASCII input longer than the bound, as a message repeats it."""
    return text[:BOUND] + f"... ({len(text) - BOUND} more bytes)"


class Project:
    """An empty project folder and what the rows make in it."""

    def __init__(self, root):
        self.root = root
        self.host_program = root.parent / "host.py"
        self.host_program.write_text(HOST_SOURCE, encoding="utf-8")

    def file(self, relative, text="select 1\n"):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return path

    def request(self, select=("QVRTS201",), cache=False, models=(), files=(), **config):
        """An evaluation request for the project, with the files given made in it."""
        for relative in files:
            self.file(relative)
        return {"project_dir": str(self.root), "models": list(models),
                "config": {"select": list(select), "cache": {"enabled": cache}, **config}}

    def host(self, **payload):
        """The test host (conftest's HOST_SOURCE), steered by its payload."""
        return {"program": sys.executable, "arguments": [str(self.host_program)], "timeout_millis": 10000,
                "runtime_version": "host-1", "payload": payload}

    def custom(self, host=None, **payload):
        """A request selecting one custom rule, judged by `host` or by the test host."""
        request = self.request(select=["XQVRT"])
        request["custom_rules"] = [custom_rule("XQVRTA001")]
        request["custom_host"] = host or self.host(**payload)
        return request

    def shell(self, script, timeout_millis=10000):
        """A request whose custom host is a shell script."""
        return self.custom({"program": "/bin/sh", "arguments": ["-c", script], "timeout_millis": timeout_millis,
                            "runtime_version": "host-1", "payload": {}})


def raised(call, *arguments):
    with pytest.raises(ValueError) as error:
        call(*arguments)
    assert type(error.value) is ValueError and len(error.value.args) == 1
    return error.value.args[0]


def evaluating(build):
    """A row's input: the evaluation request `build` makes (a dict or a JSON text)."""
    def run(project):
        request = build(project)
        return raised(native.evaluate_json, request if isinstance(request, str) else json.dumps(request))
    return run


def loading(text, project_dir=None):
    """A row's input: load_config_json of the project, its velmoric_project.toml holding
    `text` (no file when it is None), or of `project_dir` made from the project's path."""
    def run(project):
        if text is not None:
            project.file("velmoric_project.toml", text)
        return raised(native.load_config_json, project_dir(project) if project_dir else str(project.root))
    return run


def unselected_code_host(project):
    return project.custom(faults=[fault(LONG, "a.sql")])


def cache_file_is_a_folder(project):
    digest = hashlib.sha256(b"a.sql").hexdigest()
    (project.root / "target" / "vesk-cache" / f"{digest}.json").mkdir(parents=True)
    return project.request(cache=True, models=[model("a.sql")])


def cache_folder_beyond_a_dangling_link(project):
    (project.root / "target").mkdir()
    (project.root / "target" / "vesk-cache").symlink_to(project.root / "nowhere" / "cache")
    return project.request(cache=True, models=[model("a.sql")])


def looping_project_file(project):
    (project.root / "loop.sql").symlink_to("loop.sql")
    return project.request(select=["QVRTX001"])


def not_executable_host(project):
    program = project.file("checks/host.sh", "exit 0\n")
    return project.custom({"program": str(program), "arguments": [], "timeout_millis": 10000,
                           "runtime_version": "host-1", "payload": {}})


CACHE_FILE = "target/vesk-cache/" + hashlib.sha256(b"a.sql").hexdigest() + ".json"
LONG_LINE_FAULT = "a = 1" + " " * 10000 + "@"

ROWS = [
    # The lifecycle's repository-path message, whichever path meets it, holds the path as given.
    ("a 300-byte model path (cache key)", evaluating(lambda p: p.request(cache=True, models=[model("/" + "p" * 299)])),
     REJECTED + "/" + "p" * 299),
    ("a model path with a NUL (cache key)",
     evaluating(lambda p: p.request(cache=True, models=[model("models/a\0.sql")])), REJECTED + "models/a\0.sql"),
    ("an empty model path (cache key)", evaluating(lambda p: p.request(cache=True, models=[model("")])), REJECTED),
    ("a model path beyond 4 KiB (cache key)",
     evaluating(lambda p: p.request(cache=True, models=[model("/" + LONG)])), REJECTED + cut("/" + LONG)),
    ("a model path in a fault (cache off)",
     evaluating(lambda p: p.request(models=[model("./a.sql", "select * from t")])), REJECTED + "./a.sql"),
    ("an exception path", evaluating(lambda p: p.request(files=["a.sql"],
        rule_exceptions=[{"rule": "QVRTS201", "path": "./a.sql", "reason": "r"}])), REJECTED + "./a.sql"),
    ("a custom host's fault path", evaluating(lambda p: p.custom(faults=[fault("XQVRTA001", "/abs.sql")])),
     REJECTED + "/abs.sql"),
    ("two exceptions for one rule and path", evaluating(lambda p: p.request(files=["a.sql"],
        rule_exceptions=[{"rule": "QVRTS201", "path": "a.sql", "reason": "r"},
                         {"rule": "QVRTS201", "path": "a.sql", "reason": "s"}])),
     "invalid vesk lifecycle: overlapping exact suppressions for QVRTS201 at a.sql"),
    ("a rule ignore's pattern", evaluating(lambda p: p.request(
        rule_ignores=[{"rules": ["QVRTS"], "paths": ["/abs/*.sql"], "reason": "r"}])),
     "invalid vesk lifecycle: invalid repository path pattern: /abs/*.sql"),
    ("a stale exception", evaluating(lambda p: p.request(files=["a.sql"],
        rule_exceptions=[{"rule": "QVRTS201", "path": "a.sql", "reason": "r"}])),
     "stale vesk exception suppresses no fault: QVRTS201 at a.sql"),
    ("a fault line beyond 32 bits", evaluating(lambda p: p.custom(faults=[fault("XQVRTA001", "a.sql", line=2**32)])),
     "vesk fault line exceeds u32"),
    ("a fault column beyond 32 bits",
     evaluating(lambda p: p.custom(faults=[fault("XQVRTA001", "a.sql", column=2**32)])),
     "vesk fault column exceeds u32"),
    # The project walk: the operating system's error text alone.
    ("a project folder that does not exist", evaluating(lambda p: {**p.request(select=["QVRTX001"]),
                                                                    "project_dir": str(p.root / "absent")}),
     "could not read vesk project directory: No such file or directory (os error 2)"),
    ("a project folder with a NUL", evaluating(lambda p: {**p.request(select=["QVRTX001"]),
                                                          "project_dir": str(p.root) + "\0x"}),
     "could not read vesk project directory: path holds a NUL byte"),
    ("a project file that cannot be read", evaluating(looping_project_file),
     lambda p: f"could not fingerprint vesk project file {p.root}/loop.sql: "
               "Too many levels of symbolic links (os error 40)"),
    # The cache files.
    ("a cache file that cannot be read", evaluating(cache_file_is_a_folder),
     lambda p: f"could not read vesk cache: cache operation failed: {p.root}/{CACHE_FILE}: Is a directory (os error 21)"),
    ("a cache folder that cannot be made", evaluating(cache_folder_beyond_a_dangling_link),
     lambda p: f"could not write vesk cache: cache operation failed: {p.root}/target/vesk-cache: "
               "No such file or directory (os error 2)"),
    ("a cache under a project folder with a NUL", evaluating(lambda p: {
        **p.request(cache=True, models=[model("a.sql")]), "project_dir": str(p.root) + "\0x"}),
     lambda p: f"could not read vesk cache: cache operation failed: {p.root}\\0x/{CACHE_FILE}: path holds a NUL byte"),
    # The custom host: the operating system's error text alone when it cannot be run.
    ("a host program that does not exist",
     evaluating(lambda p: p.custom({**p.host(), "program": str(p.root / "absent")})),
     "invalid vesk lifecycle: could not launch custom host: No such file or directory (os error 2)"),
    ("a host program that is not executable", evaluating(not_executable_host),
     "invalid vesk lifecycle: could not launch custom host: Permission denied (os error 13)"),
    ("a host that overruns its time", evaluating(lambda p: p.shell("sleep 30", timeout_millis=300)),
     "invalid vesk lifecycle: custom host exceeded its 300ms execution timeout"),
    ("a host that writes too much", evaluating(lambda p: p.shell("cat >/dev/null; head -c 16777217 /dev/zero")),
     "invalid vesk lifecycle: custom host stdout exceeded its 16777216-byte capture limit"),
    ("a host that writes too much to standard error",
     evaluating(lambda p: p.shell("cat >/dev/null; head -c 1048577 /dev/zero >&2")),
     "invalid vesk lifecycle: custom host stderr exceeded its 1048576-byte capture limit"),
    ("a host that exits with 3 silently", evaluating(lambda p: p.custom(exit=3)),
     "invalid vesk lifecycle: custom host failed: process exited with exit code: 3"),
    ("a host that exits with 1 and says why", evaluating(lambda p: p.custom(exit=1, stderr="  boom\n")),
     "invalid vesk lifecycle: custom host failed: boom"),
    ("a host that answers an error", evaluating(lambda p: p.custom(error="the rules could not load")),
     "invalid vesk lifecycle: custom host failed: the rules could not load"),
    ("a reply of another protocol", evaluating(lambda p: p.custom(
        stdout='{"protocol":2,"runtime_version":"host-1","messages":[],"payload":[]}')),
     "invalid vesk lifecycle: incompatible custom-host protocol 2; expected 1"),
    ("a reply of another runtime version", evaluating(lambda p: p.custom(runtime_version=LONG)),
     f"invalid vesk lifecycle: custom-host runtime version {cut(LONG)} does not match host-1"),
    ("a reply that is no JSON", evaluating(lambda p: p.custom(stdout="")),
     "invalid vesk lifecycle: invalid custom-host response: EOF while parsing a value at line 1 column 0"),
    ("a fault for a rule that is not selected", evaluating(unselected_code_host),
     f"custom vesk host returned a fault for unselected rule {cut(LONG)}"),
    # Reading the request.
    ("an unknown key beyond 4 KiB", evaluating(lambda p: '{"' + LONG + '":1}'),
     f"invalid vesk request: unknown field `{cut(LONG)}`, expected {REQUEST_KEYS} at line 1 column 5003"),
    ("a text beyond 4 KiB where a number belongs", evaluating(lambda p: '{"version":"' + LONG + '"}'),
     f'invalid vesk request: invalid type: string "{cut(LONG)}", expected u32 at line 1 column 5013'),
    ("an unknown variant beyond 4 KiB",
     evaluating(lambda p: '{"scope_index":{"schema_version":2,"resources":[{"kind":"' + LONG + '"}]}}'),
     f"invalid vesk request: unknown variant `{cut(LONG)}`, expected one of `model`, `test`, `scenario`, `hook`, "
     "`function`, `audit`, `source` at line 1 column 5058"),
    ("another request version", evaluating(lambda p: '{"version":2}'),
     "unsupported vesk native API version 2; expected 1"),
    ("a resolution request without custom_rules", lambda p: raised(native.selected_codes_json, '{"version":1,"config":{}}'),
     "invalid vesk policy request: missing field `custom_rules` at line 1 column 25"),
    # The configuration and the rules it selects.
    ("a 600-byte selector", evaluating(lambda p: p.request(select=["Q" * 600])),
     "malformed vesk rule selector: " + "Q" * 600),
    ("a selector beyond 4 KiB", evaluating(lambda p: p.request(select=[LONG])),
     "malformed vesk rule selector: " + cut(LONG)),
    ("a selector that matches no rule", evaluating(lambda p: p.request(select=["QVRTZ"])),
     "vesk rule selector matches no rules: QVRTZ"),
    ("a threshold name beyond 4 KiB", evaluating(lambda p: p.request(thresholds={LONG: 1})),
     "unknown vesk thresholds: " + cut(LONG)),
    ("an override's threshold name", evaluating(lambda p: p.request(threshold_overrides=[
        {"paths": ["a"], "thresholds": {"min_tests_per_model": 1, "zz": 1}, "reason": "r"}])),
     "unknown vesk threshold override: zz"),
    ("an override's path", evaluating(lambda p: p.request(threshold_overrides=[
        {"paths": ["[x"], "thresholds": {"min_tests_per_model": 1}, "reason": "r"}])),
     "invalid vesk threshold override path [x: error parsing glob '[x': unclosed character class; missing ']'"),
    ("a rule option's code", evaluating(lambda p: p.request(rule_options={"bad": {}})),
     "invalid vesk rule code: bad"),
    ("a custom rule's code", evaluating(lambda p: {"custom_rules": [custom_rule("QVRTA001")]}),
     "invalid vesk rule code: QVRTA001"),
    ("two custom rules with one code",
     evaluating(lambda p: {"custom_rules": [custom_rule("XQVRTA001"), custom_rule("XQVRTA001")]}),
     "duplicate vesk rule codes: XQVRTA001"),
    ("a level given twice", evaluating(lambda p: p.request(layout={"levels": ["a", "a"]})),
     "duplicate vesk layout level: a"),
    ("a domain root given twice", evaluating(lambda p: p.request(layout={"domain_roots": ["d", "d"]})),
     "duplicate vesk layout domain root: d"),
    ("levels inside each other", evaluating(lambda p: p.request(layout={"levels": ["a", "a/b"]})),
     "vesk.layout.levels entries must not overlap: a, a/b"),
    ("exceptions of unknown rules", evaluating(lambda p: p.request(rule_exceptions=[
        {"rule": "QVRTZ002", "path": "a", "reason": "r"}, {"rule": "QVRTZ001", "path": "a", "reason": "r"}])),
     "vesk exceptions target unknown rules: QVRTZ001, QVRTZ002"),
    ("a rule ignore's selector that matches no rule", evaluating(lambda p: p.request(
        rule_ignores=[{"rules": ["QVRTS", "QVRTZ"], "paths": ["a"], "reason": "r"}])),
     "vesk rule-ignore selector matches no rules: QVRTZ"),
    ("an exception path with a NUL", evaluating(lambda p: p.request(
        rule_exceptions=[{"rule": "QVRTS201", "path": "a\0b.sql", "reason": "r"}])),
     "vesk exception path does not exist: a\0b.sql"),
    # The models.
    ("a model path beyond 4 KiB whose SQL does not parse",
     evaluating(lambda p: p.request(models=[model(LONG + ".sql", "select")])),
     f"could not parse {cut(LONG + '.sql')} for vesk: sql parser error: expected an expression, "
     "found end of input at line 1 column 7"),
    ("a select-star allowance's path", evaluating(lambda p: p.request(
        select_star_allow=[{"paths": ["[x"], "reason": "r"}], models=[model("a.sql", "select * from t")])),
     "error parsing glob '[x': unclosed character class; missing ']'"),
    # The project file.
    ("no project file", loading(None),
     lambda p: f"could not load vesk config from {p.root}/velmoric_project.toml: No such file or directory (os error 2)"),
    ("a project folder with a NUL (project file)", loading(None, lambda p: str(p.root) + "\0x"),
     lambda p: f"could not load vesk config from {p.root}\\0x/velmoric_project.toml: path holds a NUL byte"),
    ("keys outside the vesk table's", loading("[vesk]\nzeta = 1\nSelect = 1\nselect = []\n"),
     "unknown vesk config keys: Select, zeta"),
    ("vesk that is no table", loading("vesk = 1\n"), "vesk must be a table"),
    ("a rule ignore without paths", loading('[[vesk.rule_ignores]]\nrules = ["QVRTS"]\nreason = "r"\n'),
     "vesk.rule_ignores.paths must be a non-empty value"),
    ("a value of the wrong type under a key beyond 4 KiB", loading(f"[vesk.thresholds]\n{LONG} = 'x'\n"),
     f'invalid vesk config: invalid type: string "x", expected u32\nin `{cut("thresholds." + LONG)}`\n'),
    ("a TOML syntax error", loading("[vesk]\nselect = = 1\n"),
     lambda p: f"could not load vesk config from {p.root}/velmoric_project.toml: TOML parse error at line 2, column 10\n"
               "2 | select = = 1\n  |          ^\nError while parsing value: could not determine value type\n"),
    ("a TOML syntax error with a NUL in its line", loading("[vesk]\nselect = ['a\0b']\n"),
     lambda p: f"could not load vesk config from {p.root}/velmoric_project.toml: TOML parse error at line 2, column 13\n"
               "2 | select = ['a\0b']\n  |             ^\nError while parsing literal string: control characters "
               "other than TAB (U+0009) are explicitly prohibited\n"),
    ("a TOML syntax error early in a line beyond 4 KiB", loading("[vesk]\nselect = = 1" + " " * 5000 + "\n"),
     lambda p: f"could not load vesk config from {p.root}/velmoric_project.toml: TOML parse error at line 2, column 10\n"
               f"2 | {cut('select = = 1' + ' ' * 5000)}\n  |          ^\n"
               "Error while parsing value: could not determine value type\n"),
    ("a TOML syntax error far into a line beyond 4 KiB", loading("[vesk]\n" + LONG_LINE_FAULT + "\n"),
     lambda p: f"could not load vesk config from {p.root}/velmoric_project.toml: TOML parse error at line 2, "
               f"column {len(LONG_LINE_FAULT)}\n"
               f"2 | (7957 bytes before) ...{' ' * 2048}@\n"
               f"  | {' ' * len('(7957 bytes before) ...')}{' ' * 2048}^\n"
               "Error while parsing key-value pair: expected a comment or whitespace, saw '@'\n"),
]


@pytest.mark.parametrize("call, message", [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_message(tmp_path, call, message):
    root = tmp_path / "project"
    root.mkdir()
    project = Project(root)
    expected = message(project) if callable(message) else message
    assert call(project) == expected


def test_a_huge_input_gives_a_short_message():
    # 64 MiB repeated by three messages: each holds the first 4 KiB and the count of the rest.
    huge = "k" * (64 << 20)
    for request, repeated in [('{"' + huge + '":1}', huge),
                              ('{"config":{"select":["' + huge + '"]}}', huge),
                              ('{"models":[{"relative_path":"/' + huge + '"}],"config":{"select":["QVRTS201"]}}',
                               "/" + huge)]:
        message = raised(native.evaluate_json, request)
        assert cut(repeated) in message
        assert len(message) < BOUND + 400
