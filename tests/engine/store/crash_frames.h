#pragma once

// The frames the crash test's writer saves, and the check that a store holds exactly the frames up
// to some frame K, each whole. Frame k writes COINS = k, SLOT_0..SLOT_9 = k, NOTE = "frame k", FLIP
// (k as a number when k is even, as text when odd) and its own key F_k = k; every fifth frame first
// wipes the store, so F_j survives only from the last wiping frame on.

#include <string>

#include "engine/store/prefs.h"

namespace engine::test {

inline constexpr int kSlots = 10;
inline constexpr int kWipeEvery = 5;

inline std::string FrameKey(int k) {
    return "F_" + std::to_string(k);
}

inline void WriteFrame(Prefs& store, int k) {
    if (k % kWipeEvery == 0) store.DeleteAll();
    store.SetInt("COINS", k);
    for (int i = 0; i < kSlots; ++i) store.SetInt("SLOT_" + std::to_string(i), k);
    store.SetString("NOTE", "frame " + std::to_string(k));
    if (k % 2 == 0) {
        store.SetInt("FLIP", k);
    } else {
        store.SetString("FLIP", std::to_string(k));
    }
    store.SetInt(FrameKey(k), k);
}

// The first frame whose F_j key is still present when K is the last frame saved.
inline int FirstKeptFrame(int k) {
    return k < kWipeEvery ? 1 : k / kWipeEvery * kWipeEvery;
}

// "" when the store holds frames 1..K whole and nothing of frame K+1 (K = COINS; K = 0 means no
// frame was saved); otherwise what is wrong.
inline std::string CheckFrames(const Prefs& store) {
    const int k = store.GetInt("COINS");
    const std::string at = " (last frame saved: " + std::to_string(k) + ")";
    if (k == 0) {
        if (store.HasKey("COINS") || store.HasKey("NOTE") || store.HasKey("F_1"))
            return "COINS absent or 0 but keys present" + at;
        return "";
    }
    for (int i = 0; i < kSlots; ++i) {
        const int slot = store.GetInt("SLOT_" + std::to_string(i));
        if (slot != k) return "SLOT_" + std::to_string(i) + " = " + std::to_string(slot) + at;
    }
    if (store.GetString("NOTE") != "frame " + std::to_string(k))
        return "NOTE = '" + store.GetString("NOTE") + "'" + at;
    const bool flipOk = k % 2 == 0
                            ? store.GetInt("FLIP") == k && store.GetString("FLIP").empty()
                            : store.GetString("FLIP") == std::to_string(k) && store.GetInt("FLIP") == 0;
    if (!flipOk) return "FLIP has the wrong type or value" + at;
    const int first = FirstKeptFrame(k);
    for (int j = first; j <= k; ++j) {
        if (store.GetInt(FrameKey(j)) != j) return FrameKey(j) + " missing" + at;
    }
    if (first > 1 && store.HasKey(FrameKey(first - 1))) return FrameKey(first - 1) + " survived a wipe" + at;
    if (store.HasKey(FrameKey(k + 1))) return FrameKey(k + 1) + " of a later frame is present" + at;
    return "";
}

}  // namespace engine::test
