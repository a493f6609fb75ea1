"""The scope index of a request: complete, holding only the resources and declarations
given. docs/rules_page.py writes its examples with it and the Python tests build their
requests with it (tests/python/conftest.py puts docs/ on their import path)."""


def scope_index(resources=(), declarations=()):
    return {"schema_version": 2, "ownership_roots": [], "resources": list(resources),
            "declarations": list(declarations), "usages": [], "grants": [], "visibility": [],
            "inaccessible": [], "diagnostics": [], "complete": True,
            "completeness": {"discovery": True, "static_visibility": True, "runtime_usage": True,
                             "relationships": True, "placement": True, "promotion_impact": True}}
