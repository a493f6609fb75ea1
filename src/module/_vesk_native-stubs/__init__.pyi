"""The native core of vesk: JSON texts in, JSON texts out.

Every function takes and returns str. A refused input raises ValueError whose only
argument is the engine's message; a wrong or missing argument raises TypeError; memory
running out raises MemoryError, and any other failure of the engine itself
SystemError. docs/request.md describes the request, docs/configuration.md the
configuration and docs/rules.md the rules.

Every function runs to its end on the calling thread and holds the interpreter lock
the whole time, the wait for the custom host included: while a call runs, no other
thread of the process runs Python code, and calls from several threads run one after
the other.
"""
from typing import Final

__all__ = [
    "evaluate_json",
    "load_config_json",
    "catalogue_json",
    "selected_codes_json",
    "render_owned_skill",
    "skill_freshness",
    "API_VERSION",
]

API_VERSION: Final[int]
"""The version of this calling surface (1); it changes when a function or its arguments do."""

def evaluate_json(request_json: str) -> str:
    """Evaluates a project and returns its findings. Takes an evaluation request as JSON
    text (an object with "version": 1, the project's "config", its "models" with their
    facts, "sql_tests", "custom_rules", the "custom_host" that judges them,
    "project_dir" and more; see docs/request.md) and returns the result as compact
    JSON text: an object with "version", "faults" (each with "code", "path", "line",
    "column", "message" and "remediation", in finding order), "evaluated_models",
    "cache_hits", "cache_misses" and "ruleset_fingerprint". A request that is not
    valid JSON, breaks the request's shape or fails during evaluation (a model's SQL
    that cannot be parsed, a custom host that fails, a cache that cannot be written)
    raises ValueError with the message; Ctrl-C while the custom host runs, the
    project is walked or the models are checked ends the evaluation (and the host)
    and raises KeyboardInterrupt. The interpreter lock stays held throughout, while
    the custom host runs too.
    """

def load_config_json(project_dir: str) -> str:
    """Reads a project's configuration and returns it with every default. Reads the
    "vesk" table of velmoric_project.toml in the folder project_dir, checks its keys
    and values, and returns the configuration as compact JSON text with every setting
    written out, defaults included (see docs/configuration.md): the object a request
    carries as its "config". A missing or unreadable project file, a TOML error, an
    unknown key or an invalid value raises ValueError naming the file or the setting.
    """

def catalogue_json() -> str:
    """Returns the catalogue of the built-in rules. Takes nothing and returns compact
    JSON text: an object with "version": 1 and "rules", the built-in rules sorted by
    code, each with "code", "family", "slug", "message", "remediation", "guidance"
    (null but for the one rule that carries an object of guidance),
    "implementation_fingerprint", "enabled_by_default", "project_wide" and "custom".
    docs/rules.md explains each rule.
    """

def selected_codes_json(request_json: str) -> str:
    """Returns the codes of the rules a configuration selects. Takes a rule-resolution
    request as JSON text: an object with "version": 1, "config" and "custom_rules",
    all three required (the same records an evaluation request carries; "custom_rules"
    may be an empty list). Returns a compact JSON array of the selected rule codes,
    built-in and custom, in code order; "[]" when nothing is selected. A key left out,
    an invalid request or an invalid configuration raises ValueError with the message.
    """

def render_owned_skill(content: str, input_fingerprint: str) -> str:
    """Stamps a generated skill document with its ownership marker. Takes the document's
    text and the fingerprint of the inputs it was generated from, and returns the
    document followed by its marker line (after a line feed when the text does not end
    with one), which records the owner, the generator, the input fingerprint and a
    fingerprint of the document itself, so that skill_freshness can tell later whether
    it is still what the generator made. A blank input fingerprint, or a text that
    already carries a marker, raises ValueError with the message.
    """

def skill_freshness(content: str | None, input_fingerprint: str) -> str:
    """Tells whether a skill document is still what the generator made. Takes the
    document's text (None when there is no document) and the fingerprint of the
    generator's current inputs, and returns one word: "fresh" (intact, and made by
    this generator from these inputs), "missing" (None was passed), "unowned" (an old-
    style marker, or one of another owner), "stale" (intact, but made by another
    generator or from other inputs), "divergent" (edited since it was made) or
    "malformed" (no single readable marker). It never raises for arguments of the
    right types.
    """
