// What the fixed-function program generators share: assembling and decoding a generated
// listing, and a cache of the programs built so far, one per state key.
#pragma once

#include "d3d9/shader/shader.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace glow::d3d9::shader {

// Null when the listing does not assemble or decode (the reason is logged).
std::shared_ptr<const Program> buildFixedProgram(const std::string& text, Stage stage, bool pretransformed);

template <typename Key>
class FixedProgramCache {
public:
    template <typename Make>
    std::shared_ptr<const Program> get(const Key& key, Make make) {
        std::lock_guard lock(mutex_);
        for (const auto& [k, program] : entries_)
            if (k == key) return program;
        auto program = make();
        if (program) entries_.emplace_back(key, program);
        return program;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<Key, std::shared_ptr<const Program>>> entries_;
};

}  // namespace glow::d3d9::shader
