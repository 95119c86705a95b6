#pragma once
// The field codec's template, declared only, so that a header can specialise it for a type of its
// own without pulling in JSON; engine/core/field_codec.h has the codecs themselves.
namespace engine {

template <class T, class Enable = void>
struct FieldCodec;

}  // namespace engine
