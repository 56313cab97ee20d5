/*
 * Flattens the failure rules of every adapter and device into one list of counters, then walks
 * that list under a lock on each call and returns the code of the first rule that is due.
 */
#include "d3d9/runtime/failure_injection.h"

#include "d3d9/runtime/log.h"

namespace glow::d3d9::runtime {

FailureInjector::FailureInjector(const Profile& profile)
{
    for (UINT a = 0; a < profile.adapters.size(); ++a)
        for (const DeviceProfile& device : profile.adapters[a].devices)
            for (const FailureRule& rule : device.failures) counters_.push_back({a, device.type, rule});
}

HRESULT FailureInjector::check(UINT adapter, D3DDEVTYPE type, std::string_view call, D3DFORMAT format)
{
    std::lock_guard lock(mutex_);
    for (Counter& c : counters_) {
        if (c.adapter != adapter || c.type != type || c.rule.call != call) continue;
        if (c.rule.format != D3DFMT_UNKNOWN && c.rule.format != format) continue;
        ++c.calls;
        if (c.calls < c.rule.fromCall) continue;
        // With fromCall 3 and times 2, calls 1 and 2 pass, 3 and 4 fail, and 5 passes again; times
        // 0 sets no limit.
        if (c.rule.times != 0 && c.failed >= c.rule.times) continue;
        ++c.failed;
        logReason(Reason::InjectedFailure,
                  "%.*s: failure injected by profile line %d", int(call.size()), call.data(), c.rule.line);
        return c.rule.code;
    }
    return S_OK;
}

}  // namespace glow::d3d9::runtime
