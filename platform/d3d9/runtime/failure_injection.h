// The failures a profile asks for, counted per runtime object: every call a rule names
// counts, and the rule decides from which call on, and how often, it fails.
#pragma once

#include "d3d9/runtime/profile.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace glow::d3d9::runtime {

class FailureInjector {
public:
    explicit FailureInjector(const Profile& profile);

    // S_OK, or the code a rule for this call (and format) on (adapter, type) asks for. Logs
    // the injected failure.
    HRESULT check(UINT adapter, D3DDEVTYPE type, std::string_view call, D3DFORMAT format = D3DFMT_UNKNOWN);

private:
    struct Counter {
        UINT adapter;
        D3DDEVTYPE type;
        FailureRule rule;
        unsigned calls = 0;
        unsigned failed = 0;
    };
    std::mutex mutex_;
    std::vector<Counter> counters_;
};

}  // namespace glow::d3d9::runtime
