#pragma once
// The name of a guarded call, for the error line its failure logs ("Tullo.Update",
// "Tullo routine"). It is kept as up to three pieces and joined only when the call throws: the
// frame loop names every call it makes, and an idle frame must not allocate.
//
// The pieces are views: a label lives no longer than the call it names.
#include <string>
#include <string_view>

namespace engine {

class GuardLabel {
public:
    GuardLabel(const std::string& whole) : a_(whole) {}
    GuardLabel(const char* whole) : a_(whole) {}
    GuardLabel(std::string_view a, std::string_view b, std::string_view c = {}) : a_(a), b_(b), c_(c) {}

    std::string Text() const {
        std::string text;
        text.reserve(a_.size() + b_.size() + c_.size());
        return text.append(a_).append(b_).append(c_);
    }

private:
    std::string_view a_, b_, c_;
};

}  // namespace engine
