#pragma once
// The component types a scene may name, by their registered names.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/type_info.h"

namespace engine {

class TypeRegistry {
public:
    template <class T>
    void Register() {
        const TypeInfo& info = TypeInfoOf<T>();
        types_[info.name] = &info;
    }
    const TypeInfo* Find(std::string_view name) const {
        auto it = types_.find(std::string(name));
        return it == types_.end() ? nullptr : it->second;
    }
    const std::map<std::string, const TypeInfo*>& All() const { return types_; }

private:
    std::map<std::string, const TypeInfo*> types_;
};

}  // namespace engine
