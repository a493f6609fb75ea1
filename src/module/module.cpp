// The Python module `_vesk_native`: a thin layer over the limited C API (3.12).
//
// Each function binds its arguments, takes each `str` as UTF-8 text, calls one core of
// the engine and hands back the core's text as a `str`. A core's message becomes a
// ValueError whose only argument is that message. No C++ exception ever crosses into
// the interpreter: std::bad_alloc becomes MemoryError, any other exception a
// SystemError carrying its text.
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "src/engine/engine.hpp"

namespace {

namespace engine = vesk::engine;

// ---- Results and errors -------------------------------------------------------------

// A new `str` holding the text (which may hold NUL).
PyObject* str_from_text(std::string_view text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Sets `type`(message). The text is built with its length, since messages can hold
// NUL; bytes that are not UTF-8 (a file name from the disk, say) are shown replaced
// rather than losing the message.
PyObject* raise_with_text(PyObject* type, std::string_view message) {
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    if (text == nullptr) return nullptr;
    PyErr_SetObject(type, text);
    Py_DECREF(text);
    return nullptr;
}

PyObject* raise_internal_fault(const char* what) {
    return raise_with_text(PyExc_SystemError,
                           (what != nullptr && *what != '\0') ? std::string_view(what) : "internal error");
}

PyObject* answer(vesk::Result<std::string>&& result) {
    if (!result.ok()) return raise_with_text(PyExc_ValueError, result.error());
    return str_from_text(result.value());
}

// Runs a call's body with every C++ exception caught at the edge.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& fault) {
        return raise_internal_fault(fault.what());
    } catch (...) {
        return raise_internal_fault(nullptr);
    }
}

// ---- Argument binding ---------------------------------------------------------------

constexpr Py_ssize_t kMaxParameters = 2;

struct Signature {
    const char* function;
    const char* const* names;
    Py_ssize_t count;
};

// Binds positional and keyword arguments to the declared parameters (all required,
// all positional-or-keyword). On success every slot of `bound` holds a borrowed
// reference; otherwise a TypeError naming the argument is set.
// The interpreter passes a fast-call function its plain positional count.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** bound) {
    for (Py_ssize_t i = 0; i < sig.count; ++i) bound[i] = nullptr;
    if (nargs > sig.count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd %s given", sig.function,
                     sig.count, sig.count == 1 ? "" : "s", nargs, nargs == 1 ? "was" : "were");
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];
    const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
    if (nkw < 0) return false;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GetItem(kwnames, k);
        if (key == nullptr) return false;
        Py_ssize_t slot = -1;
        for (Py_ssize_t i = 0; i < sig.count; ++i)
            if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, sig.names[i]) == 0) {
                slot = i;
                break;
            }
        if (slot < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", sig.function, key);
            return false;
        }
        if (bound[slot] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", sig.function,
                         sig.names[slot]);
            return false;
        }
        bound[slot] = args[nargs + k];
    }
    for (Py_ssize_t i = 0; i < sig.count; ++i)
        if (bound[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zd)", sig.function,
                         sig.names[i], i + 1);
            return false;
        }
    return true;
}

// The UTF-8 text of a `str` argument, or none with TypeError (not a str) or the
// interpreter's UnicodeEncodeError (a lone surrogate) set. The view lives as long as
// the argument.
std::optional<std::string_view> text_argument(const Signature& sig, Py_ssize_t index, PyObject* value) {
    if (!PyUnicode_Check(value)) {
        PyObject* type_name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__name__");
        if (type_name == nullptr) return std::nullopt;
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str, not %S", sig.function, sig.names[index],
                     type_name);
        Py_DECREF(type_name);
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value, &size);
    if (data == nullptr) return std::nullopt;
    return std::string_view(data, static_cast<std::size_t>(size));
}

// ---- The six functions ----------------------------------------------------------------

constexpr const char* kRequestParameter[] = {"request_json"};
constexpr const char* kProjectParameter[] = {"project_dir"};
constexpr const char* kSkillParameters[] = {"content", "input_fingerprint"};

// A function of one `str` parameter whose core maps text to text or a message.
template <vesk::Result<std::string> (*Core)(std::string_view)>
PyObject* one_text_call(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        PyObject* bound[kMaxParameters];
        if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
        const auto text = text_argument(sig, 0, bound[0]);
        if (!text) return nullptr;
        return answer(Core(*text));
    });
}

// The evaluation asks this check while the custom host runs and as the project walk
// enters each folder. It runs the interpreter's pending signal handlers (the lock is
// held throughout the call, so it may); when one raises (KeyboardInterrupt on Ctrl-C),
// the evaluation ends the host's group, reaps it and returns, and the handler's
// exception is the call's answer.
PyObject* evaluate_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{"evaluate_json", kRequestParameter, 1};
    return guarded([&]() -> PyObject* {
        PyObject* bound[kMaxParameters];
        if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
        const auto text = text_argument(sig, 0, bound[0]);
        if (!text) return nullptr;
        bool interrupted = false;
        const vesk::InterruptCheck check = [&interrupted] {
            if (!interrupted && PyErr_CheckSignals() != 0) interrupted = true;
            return interrupted;
        };
        vesk::Result<std::string> result = engine::evaluate_request(*text, check);
        if (interrupted) return nullptr;
        return answer(std::move(result));
    });
}

PyObject* load_config_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{"load_config_json", kProjectParameter, 1};
    return one_text_call<&vesk::config::load_project_config>(sig, args, nargs, kwnames);
}

PyObject* catalogue_json(PyObject*, PyObject*) {
    return guarded([]() -> PyObject* { return str_from_text(engine::catalogue_json()); });
}

PyObject* selected_codes_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{"selected_codes_json", kRequestParameter, 1};
    return one_text_call<&engine::selected_codes_for_request>(sig, args, nargs, kwnames);
}

PyObject* render_owned_skill(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{"render_owned_skill", kSkillParameters, 2};
    return guarded([&]() -> PyObject* {
        PyObject* bound[kMaxParameters];
        if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
        const auto content = text_argument(sig, 0, bound[0]);
        if (!content) return nullptr;
        const auto fingerprint = text_argument(sig, 1, bound[1]);
        if (!fingerprint) return nullptr;
        // The library's message reaches Python unchanged here, with no prefix.
        return answer(engine::render_owned_skill(*content, *fingerprint));
    });
}

PyObject* skill_freshness(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{"skill_freshness", kSkillParameters, 2};
    return guarded([&]() -> PyObject* {
        PyObject* bound[kMaxParameters];
        if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
        std::optional<std::string_view> content;
        if (bound[0] != Py_None) {
            content = text_argument(sig, 0, bound[0]);
            if (!content) return nullptr;
        }
        const auto fingerprint = text_argument(sig, 1, bound[1]);
        if (!fingerprint) return nullptr;
        return str_from_text(engine::skill_freshness(content, *fingerprint));
    });
}

template <class F>
PyCFunction as_cfunction(F* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function));
}

constexpr int kFastWithKeywords = METH_FASTCALL | METH_KEYWORDS;

// Registration order, which is also the order of `__all__`. Each docstring is the
// text signature only, so `__text_signature__` carries the parameters and `__doc__`
// is None.
PyMethodDef kMethods[] = {
    {"evaluate_json", as_cfunction(&evaluate_json), kFastWithKeywords, "evaluate_json(request_json)\n--\n\n"},
    {"load_config_json", as_cfunction(&load_config_json), kFastWithKeywords, "load_config_json(project_dir)\n--\n\n"},
    {"catalogue_json", as_cfunction(&catalogue_json), METH_NOARGS, "catalogue_json()\n--\n\n"},
    {"selected_codes_json", as_cfunction(&selected_codes_json), kFastWithKeywords,
     "selected_codes_json(request_json)\n--\n\n"},
    {"render_owned_skill", as_cfunction(&render_owned_skill), kFastWithKeywords,
     "render_owned_skill(content, input_fingerprint)\n--\n\n"},
    {"skill_freshness", as_cfunction(&skill_freshness), kFastWithKeywords,
     "skill_freshness(content, input_fingerprint)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

constexpr long kApiVersion = 1;

// ---- The module ---------------------------------------------------------------------

// m_size 0: a repeated import calls the initialiser again, which hands back the one
// module built in this process instead of a copy of its namespace.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "_vesk_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The id of the first interpreter that imported the module, -1 before that.
std::atomic<std::int64_t> g_interpreter_id{-1};
// The module built in this process: one strong reference, kept until the process ends.
PyObject* g_module = nullptr;

// `__all__` of the module, created when the module has none (borrowed reference).
PyObject* module_all_list(PyObject* module) {
    PyObject* dict = PyModule_GetDict(module);
    if (dict == nullptr) return nullptr;
    PyObject* existing = PyDict_GetItemString(dict, "__all__");
    if (existing != nullptr) {
        if (!PyList_Check(existing)) {
            PyErr_SetString(PyExc_TypeError, "__all__ of _vesk_native must be a list");
            return nullptr;
        }
        return existing;
    }
    PyObject* list = PyList_New(0);
    if (list == nullptr) return nullptr;
    const int status = PyDict_SetItemString(dict, "__all__", list);
    Py_DECREF(list);
    return status < 0 ? nullptr : PyDict_GetItemString(dict, "__all__");
}

// Adds `value` as the attribute `name` and appends the name to `__all__`.
int add_exported(PyObject* module, const char* name, PyObject* value) {
    if (value == nullptr) return -1;
    const int added = PyModule_AddObjectRef(module, name, value);
    Py_DECREF(value);
    if (added < 0) return -1;
    PyObject* all = module_all_list(module);
    if (all == nullptr) return -1;
    PyObject* name_object = PyUnicode_FromString(name);
    if (name_object == nullptr) return -1;
    const int appended = PyList_Append(all, name_object);
    Py_DECREF(name_object);
    return appended;
}

int init_native_module(PyObject* module) {
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return -1;
    for (PyMethodDef* def = kMethods; def->ml_name != nullptr; ++def) {
        if (add_exported(module, def->ml_name, PyCFunction_NewEx(def, module, module_name)) < 0) {
            Py_DECREF(module_name);
            return -1;
        }
    }
    Py_DECREF(module_name);
    return add_exported(module, "API_VERSION", PyLong_FromLong(kApiVersion));
}

PyObject* init_module() {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1 && PyErr_Occurred()) return nullptr;
    std::int64_t first = -1;
    if (!g_interpreter_id.compare_exchange_strong(first, id) && first != id) {
        PyErr_SetString(PyExc_ImportError,
                        "_vesk_native can be imported in one interpreter per process only; "
                        "subinterpreters are not supported");
        return nullptr;
    }
    if (g_module != nullptr) {
        Py_INCREF(g_module);
        return g_module;
    }
    PyObject* module = PyModule_Create(&kModuleDef);
    if (module == nullptr) return nullptr;
    if (init_native_module(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    Py_INCREF(module);
    g_module = module;
    return module;
}

}  // namespace

PyMODINIT_FUNC PyInit__vesk_native(void) {
    // A fault that tries to leave the initialiser ends the process: nothing may be
    // half-registered behind the interpreter's back.
    try {
        return init_module();
    } catch (...) {
        std::abort();
    }
}
