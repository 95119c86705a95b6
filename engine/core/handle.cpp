/*
 * Turns a compiler's mangled type name into the short readable one used in NullReference messages.
 */
#include "engine/core/handle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace engine {

std::string DemangledTypeName(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so the unique_ptr must release it with std::free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string result = (status == 0 && name) ? name.get() : mangled;
    // Drop namespaces: "engine::SceneObject" reads as "SceneObject".
    if (auto pos = result.rfind("::"); pos != std::string::npos && result.find('<') == std::string::npos)
        result = result.substr(pos + 2);
    return result;
}

}  // namespace engine
