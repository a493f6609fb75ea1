// The Python module surface. Until the engine lands it only carries API_VERSION.
#include <Python.h>

namespace {

PyModuleDef vesk_module = {
    PyModuleDef_HEAD_INIT, "_vesk_native", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__vesk_native(void) {
    PyObject* module = PyModule_Create(&vesk_module);
    if (!module) return nullptr;
    if (PyModule_AddIntConstant(module, "API_VERSION", 1) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
