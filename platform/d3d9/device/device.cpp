// The device's life: creation, counting, loss, Reset, Present and the implicit objects.
#include "d3d9/device/device.h"

#include "d3d9/device/state_block.h"
#include "d3d9/device/surface.h"
#include "d3d9/pipeline/formats/formats.h"
#include "d3d9/runtime/format_checks.h"
#include "d3d9/runtime/log.h"
#include "win32/backend/backend.h"

#include <new>

namespace glow::d3d9::device {
namespace {

// The number of display refreshes a present waits for. D3DPRESENT_INTERVAL_DEFAULT and
// D3DPRESENT_INTERVAL_ONE both reach the default case and wait for one.
int syncInterval(UINT interval)
{
    switch (interval) {
    case D3DPRESENT_INTERVAL_IMMEDIATE: return 0;
    case D3DPRESENT_INTERVAL_TWO: return 2;
    case D3DPRESENT_INTERVAL_THREE: return 3;
    case D3DPRESENT_INTERVAL_FOUR: return 4;
    default: return 1;
    }
}

// The three formats named here ask for a 16-bit display; any other back buffer format counts as
// 32-bit. A refresh rate of 0 is passed on as it is.
backend::DisplayMode backendMode(const D3DPRESENT_PARAMETERS& pp)
{
    const uint32_t bits = (pp.BackBufferFormat == D3DFMT_R5G6B5 || pp.BackBufferFormat == D3DFMT_X1R5G5B5 ||
                           pp.BackBufferFormat == D3DFMT_A1R5G5B5)
                              ? 16
                              : 32;
    return {pp.BackBufferWidth, pp.BackBufferHeight, pp.FullScreen_RefreshRateInHz, bits};
}

}  // namespace

// Works in two stages: the constructor copies the settings, and initialize() does the steps that
// report failure by a code. *result is written only on success.
HRESULT createDevice(const Creation& creation, IDirect3DDevice9** result)
{
    Device* device = nullptr;
    try {
        device = new Device(creation);
    } catch (const std::bad_alloc&) {
        logReason(Reason::OutOfMemory, "CreateDevice: out of memory");
        return E_OUTOFMEMORY;
    }
    if (HRESULT hr = device->initialize(); FAILED(hr)) {
        // Release rather than delete, so that destroy() undoes whichever steps initialize()
        // reached and gives back the Direct3D reference.
        device->Release();
        return hr;
    }
    *result = device;
    return D3D_OK;
}

Device::Device(const Creation& c)
    : host_(c.host), adapter_(c.adapter), adapterProfile_(*c.adapterProfile), deviceProfile_(*c.deviceProfile),
      caps_(c.caps), focusWindow_(c.focusWindow), deviceWindow_(c.deviceWindow),
      behaviorFlags_(c.behaviorFlags), parameters_(c.parameters)
{
    host_->direct3d()->AddRef();
    softwareVertexProcessing_ = behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

// The order matters. Full screen is entered before the surfaces are made, resetState() binds those
// surfaces, and the focus count is sampled after the mode switch, so a focus change during the
// switch is not taken for a lost device.
HRESULT Device::initialize()
{
    try {
        pipeline_ = std::make_unique<Pipeline>(type() == D3DDEVTYPE_REF ? DeviceTier::Reference : DeviceTier::Hal);
        swapChain_ = new SwapChain(this);
        swapChain_->hold();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!parameters_.Windowed &&
        !backend::enterFullscreen(focusWindow_, adapterProfile_.display, backendMode(parameters_))) {
        logReason(Reason::SystemRefused,
                  "CreateDevice: the display refused full screen %ux%u", parameters_.BackBufferWidth,
                  parameters_.BackBufferHeight);
        return D3DERR_NOTAVAILABLE;
    }
    if (HRESULT hr = createImplicitSurfaces(); FAILED(hr)) return hr;
    noteDisplayMode();
    resetState();
    focusLossesAtReset_ = backend::focusLossCount(focusWindow_);
    // Comes last because a failure after it would leave the extra references in place, and the
    // Release in createDevice could no longer free the device.
    keepInjectedReferences();
    return D3D_OK;
}

// With 2 extra references, the Release that would have returned 0 returns 2 and destroy() does not
// run.
void Device::keepInjectedReferences()
{
    if (deviceProfile_.extraDeviceReferences == 0) return;
    refs_ += deviceProfile_.extraDeviceReferences;
    // Never destroyed, so the leaked devices stay reachable and leak checkers at exit see a
    // deliberate leak as still referenced rather than lost.
    static auto* kept = new std::vector<Device*>;
    kept->push_back(this);
    logReason(Reason::InjectedFailure, "CreateDevice: the profile makes the device keep %u references on itself",
              deviceProfile_.extraDeviceReferences);
}

Device::~Device() = default;

STDMETHODIMP Device::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        *object = static_cast<IDirect3DDevice9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Device::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) Device::Release()
{
    if (refs_ == 0) {
        logReason(Reason::WrongState, "Release: the device has no references left to release");
        return 0;
    }
    const ULONG left = --refs_;
    // Each child referenced from outside holds a reference on the device, so at zero there are
    // only internal holds left for destroy() to drop.
    if (left == 0) destroy();
    return left;
}

// Also runs after a creation that failed halfway, so members that may not exist yet are checked
// for null. Drawing is finished first, then the holds are dropped. The pipeline goes after the
// children, because freeing a child calls finishDrawing().
void Device::destroy()
{
    finishDrawing();
    if (recording_) {
        StateBlock* block = recording_;
        recording_ = nullptr;
        block->unhold();
    }
    unbindAll();
    releaseImplicitSurfaces();
    if (swapChain_) swapChain_->unhold();
    swapChain_ = nullptr;
    if (!parameters_.Windowed) {
        backend::leaveFullscreen(focusWindow_);
        host_->setCurrentMode(adapter_, nullptr);
    }
    if (cursorVisible_) backend::setPointerImage({}, 0, 0, POINT{0, 0});
    pipeline_.reset();
    // Fetched while host_ can still be read. The reference is released after the deletion, as it
    // may be the last one on the Direct3D object.
    IDirect3D9* direct3d = host_->direct3d();
    delete this;
    direct3d->Release();
}

// Keyed by the interface pointer handed to the application, so a pointer that comes back in a call
// can be matched to a live object of this device. ~Counted removes the entry.
void Device::track(IUnknown* handle, Counted* object) { objects_[handle] = object; }

void Device::untrack(IUnknown* handle) { objects_.erase(handle); }

void Device::finishDrawing()
{
    // The pipeline is null if its own creation failed.
    if (pipeline_) pipeline_->finish();
}

HRESULT Device::injected(const char* call, D3DFORMAT format)
{
    return host_->injectedFailure(adapter_, type(), call, format);
}

const D3DDISPLAYMODE& Device::displayMode() const { return adapterProfile_.desktop; }

// Tells the host the adapter's mode, with null while windowed. It reads parameters_ through
// GetDisplayMode, so those must be set first. Full screen 800x600 in A8R8G8B8 with refresh rate 0
// is noted as 800x600, X8R8G8B8, 60 Hz.
void Device::noteDisplayMode()
{
    if (parameters_.Windowed) {
        host_->setCurrentMode(adapter_, nullptr);
        return;
    }
    D3DDISPLAYMODE mode = {};
    GetDisplayMode(0, &mode);
    if (mode.RefreshRate == 0) mode.RefreshRate = 60;
    host_->setCurrentMode(adapter_, &mode);
}

// Both surfaces start with an external count of 0 and live by the device's hold, so an application
// reference from GetBackBuffer shows as a count above zero that Reset can detect. If the depth
// surface fails, the back buffer stays held until releaseImplicitSurfaces().
HRESULT Device::createImplicitSurfaces()
{
    const D3DPRESENT_PARAMETERS& pp = parameters_;
    Surface::Description back{pp.BackBufferFormat, pp.BackBufferWidth, pp.BackBufferHeight, D3DUSAGE_RENDERTARGET,
                              D3DPOOL_DEFAULT, pp.MultiSampleType, pp.MultiSampleQuality,
                              (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0};
    if (HRESULT hr = Surface::create(this, back, 0, &backBuffer_); FAILED(hr)) return hr;
    backBuffer_->hold();
    if (pp.EnableAutoDepthStencil) {
        const D3DFORMAT f = pp.AutoDepthStencilFormat;
        Surface::Description depth{f, pp.BackBufferWidth, pp.BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                   pp.MultiSampleType, pp.MultiSampleQuality,
                                   f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D32F_LOCKABLE || f == D3DFMT_D32_LOCKABLE};
        if (HRESULT hr = Surface::create(this, depth, 0, &autoDepthStencil_); FAILED(hr)) return hr;
        autoDepthStencil_->hold();
    }
    return D3D_OK;
}

void Device::releaseImplicitSurfaces()
{
    if (backBuffer_) backBuffer_->unhold();
    if (autoDepthStencil_) autoDepthStencil_->unhold();
    backBuffer_ = nullptr;
    autoDepthStencil_ = nullptr;
}

// Bindings are dropped before the state record is overwritten; then the implicit surfaces become
// render target 0 and the depth-stencil surface. Without an automatic depth buffer,
// autoDepthStencil_ is null here.
void Device::resetState()
{
    unbindAll();
    setDefaultState(state_, parameters_.EnableAutoDepthStencil, parameters_.BackBufferWidth,
                    parameters_.BackBufferHeight);
    rebindSurface(renderTargets_[0], backBuffer_);
    rebindSurface(depthStencil_, autoDepthStencil_);
    inScene_ = false;
    changed();
}

// Tells a lost device from one that is ready for Reset. With resettableAfterPolls at 2 and the
// focus back, the first two polls after a loss return D3DERR_DEVICELOST and the third
// D3DERR_DEVICENOTRESET; with 0 the first poll already returns D3DERR_DEVICENOTRESET.
STDMETHODIMP Device::TestCooperativeLevel()
{
    if (HRESULT hr = injected("TestCooperativeLevel"); FAILED(hr)) return hr;
    if (!lost_ && lostNow()) markLost("the window lost the focus in full screen");
    if (!lost_) return D3D_OK;
    if (resettable()) return D3DERR_DEVICENOTRESET;
    // Stops at the limit, so long polling cannot overflow the counter. Polls count even while the
    // window is without focus.
    if (pollsWhileLost_ < deviceProfile_.resettableAfterPolls) ++pollsWhileLost_;
    return D3DERR_DEVICELOST;
}

bool Device::resettable() const
{
    // Looks at the current parameters, not at those a Reset asks for: a lost full-screen device
    // needs its focus back even to become windowed.
    if (!parameters_.Windowed && !backend::windowHasFocus(focusWindow_)) return false;
    return pollsWhileLost_ >= deviceProfile_.resettableAfterPolls;
}

bool Device::lostNow()
{
    // Compares loss counts instead of asking who has the focus now, so a loss followed by a quick
    // return is still noticed.
    return !parameters_.Windowed && backend::focusLossCount(focusWindow_) > focusLossesAtReset_;
}

// Logs only the change from working to lost, but restarts the poll count on each call. Code that
// wants to skip the polling must set pollsWhileLost_ after this call.
void Device::markLost(const char* why)
{
    if (!lost_) logReason(Reason::DeviceLost, "device lost: %s", why);
    lost_ = true;
    pollsWhileLost_ = 0;
}

// The refusals come before the surfaces are replaced, so the old back buffer survives them.
// *parameters is updated only on success, from the copy that checkPresentation worked on.
STDMETHODIMP Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters) return invalidCall(Reason::InvalidCall, "Reset: null presentation parameters");
    if (recording_) return invalidCall(Reason::WrongState, "Reset: a state block is being recorded");
    if (lost_ && !resettable()) {
        logReason(Reason::DeviceLost,
                  "Reset: the device is lost and cannot be reset yet (TestCooperativeLevel says when)");
        return D3DERR_DEVICELOST;
    }
    unsigned blocking = 0;
    std::string first;
    for (const auto& [handle, object] : objects_) {
        // Contained objects are skipped because their counts are the container's: a default-pool
        // texture with three level surfaces counts once. Objects with an external count of 0, such
        // as a back buffer the application has not fetched, do not block either.
        if (object->isContained() || object->externalCount() == 0 || !object->blocksReset()) continue;
        if (blocking++ == 0) first = object->describe();
    }
    if (blocking > 0) {
        markLost("Reset refused");
        // Set after markLost, which zeroes it, so the application can release what blocks and call
        // Reset again without sitting out the polls.
        pollsWhileLost_ = deviceProfile_.resettableAfterPolls;
        return invalidCall(Reason::WrongState,
                           "Reset: %u default-pool resources, state blocks or back-buffer references are still "
                           "alive (first: %s)",
                           blocking, first.c_str());
    }
    D3DPRESENT_PARAMETERS pp = *parameters;
    HWND window = nullptr;
    HRESULT hr = runtime::checkPresentation(adapterProfile_, deviceProfile_, focusWindow_, pp, window);
    if (SUCCEEDED(hr)) hr = injected("Reset");
    if (FAILED(hr)) {
        markLost("Reset failed");
        pollsWhileLost_ = deviceProfile_.resettableAfterPolls;
        return hr;
    }
    finishDrawing();
    if (!pp.Windowed) {
        if (!backend::enterFullscreen(focusWindow_, adapterProfile_.display, backendMode(pp))) {
            markLost("Reset failed");
            pollsWhileLost_ = deviceProfile_.resettableAfterPolls;
            logReason(Reason::SystemRefused,
                      "Reset: the display refused full screen %ux%u", pp.BackBufferWidth, pp.BackBufferHeight);
            return D3DERR_NOTAVAILABLE;
        }
    } else if (!parameters_.Windowed) {
        // parameters_ still holds the old mode here, so full screen is left only if the device was
        // in it.
        backend::leaveFullscreen(focusWindow_);
    }
    unbindAll();
    releaseImplicitSurfaces();
    // Stored before the next steps, because createImplicitSurfaces, noteDisplayMode and resetState
    // read it.
    parameters_ = pp;
    deviceWindow_ = window;
    if (HRESULT created = createImplicitSurfaces(); FAILED(created)) {
        markLost("Reset could not make the back buffer");
        return created;
    }
    noteDisplayMode();
    resetState();
    lost_ = false;
    presentsSinceReset_ = 0;
    pollsWhileLost_ = 0;
    // Takes a new baseline, so focus losses before or during this Reset do not mark the device
    // lost again.
    focusLossesAtReset_ = backend::focusLossCount(focusWindow_);
    *parameters = pp;
    return D3D_OK;
}

STDMETHODIMP Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                             const RGNDATA* dirtyRegion)
{
    if (sourceRect || destRect || dirtyRegion)
        return invalidCall(Reason::Unsupported,
                           "Present: source, destination rectangles and dirty regions are not supported");
    // Has to come before the back buffer is used, because a Reset that failed to make its surfaces
    // may leave none.
    if (lost_) return D3DERR_DEVICELOST;
    if (inScene_) return invalidCall(Reason::WrongState, "Present: called between BeginScene and EndScene");
    if (lostNow()) {
        markLost("the window lost the focus in full screen");
        return D3DERR_DEVICELOST;
    }
    if (HRESULT hr = injected("Present"); FAILED(hr)) {
        // Other injected failures are passed on without marking the device lost, so a later
        // Present can succeed without a Reset.
        if (hr == D3DERR_DEVICELOST) markLost("Present failure injected by the profile");
        return hr;
    }
    HWND window = destWindowOverride ? destWindowOverride : deviceWindow_;
    if (!IsWindow(window)) return invalidCall(Reason::InvalidCall, "Present: the destination window is not valid");
    finishDrawing();
    const Image& back = backBuffer_->image();
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(back.bits);
    int pitch = int(back.pitch);
    // 32-bit RGB back buffers are shown as they are; the others are converted first.
    if (back.format != D3DFMT_X8R8G8B8 && back.format != D3DFMT_A8R8G8B8) {
        try {
            // The converted copy is tightly packed at four bytes per pixel: a 640-pixel row takes
            // 2560 bytes, whatever the source pitch.
            presentPixels_.resize(size_t(back.width) * back.height);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (!convertToX8R8G8B8(back, reinterpret_cast<std::byte*>(presentPixels_.data()), back.width * 4))
            return invalidCall(Reason::UnsupportedFormat, "Present: the back buffer format cannot be shown");
        pixels = presentPixels_.data();
        pitch = int(back.width * 4);
    }
    backend::presentFrame(window, pixels, int(back.width), int(back.height), pitch,
                          syncInterval(parameters_.PresentationInterval));
    kernel::noteFramePresented();
    ++presentsSinceReset_;
    // A setting of 0 turns this off. With 3, the third Present after a Reset still shows its frame
    // and then returns D3DERR_DEVICELOST; a successful Reset restarts the count.
    if (deviceProfile_.lostAfterPresents && presentsSinceReset_ % deviceProfile_.lostAfterPresents == 0) {
        markLost("the profile loses the device after this many presents");
        return D3DERR_DEVICELOST;
    }
    return D3D_OK;
}

STDMETHODIMP Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** result)
{
    if (!result) return invalidCall(Reason::InvalidCall, "GetBackBuffer: null result pointer");
    *result = nullptr;
    if (swapChain != 0) return invalidCall(Reason::NotFound, "GetBackBuffer: swap chain %u does not exist", swapChain);
    if (backBuffer >= parameters_.BackBufferCount)
        return invalidCall(Reason::InvalidCall,
                           "GetBackBuffer: back buffer %u of %u", backBuffer, parameters_.BackBufferCount);
    if (type != D3DBACKBUFFER_TYPE_MONO) return invalidCall(Reason::Unsupported,
                                                            "GetBackBuffer: only D3DBACKBUFFER_TYPE_MONO exists");
    // Every back buffer of the chain shares one image: the device draws and presents in turn.
    backBuffer_->AddRef();
    *result = backBuffer_;
    return D3D_OK;
}

STDMETHODIMP Device::GetSwapChain(UINT swapChain, IDirect3DSwapChain9** result)
{
    if (!result) return invalidCall(Reason::InvalidCall, "GetSwapChain: null result pointer");
    *result = nullptr;
    if (swapChain != 0) return invalidCall(Reason::NotFound, "GetSwapChain: swap chain %u does not exist", swapChain);
    swapChain_->AddRef();
    *result = swapChain_;
    return D3D_OK;
}

STDMETHODIMP_(UINT) Device::GetNumberOfSwapChains() { return 1; }

STDMETHODIMP Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** swapChain)
{
    if (swapChain) *swapChain = nullptr;
    return invalidCall(Reason::Unsupported, "CreateAdditionalSwapChain: additional swap chains are not supported");
}

STDMETHODIMP Device::GetDirect3D(IDirect3D9** d3d9)
{
    if (!d3d9) return invalidCall(Reason::InvalidCall, "GetDirect3D: null result pointer");
    *d3d9 = host_->direct3d();
    (*d3d9)->AddRef();
    return D3D_OK;
}

STDMETHODIMP Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) return invalidCall(Reason::InvalidCall, "GetDeviceCaps: null caps");
    *caps = caps_;
    return D3D_OK;
}

STDMETHODIMP Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (!mode) return invalidCall(Reason::InvalidCall, "GetDisplayMode: null mode");
    if (swapChain != 0) return invalidCall(Reason::NotFound, "GetDisplayMode: swap chain %u does not exist", swapChain);
    if (parameters_.Windowed) {
        *mode = adapterProfile_.desktop;
    } else {
        D3DFORMAT format = parameters_.BackBufferFormat;
        // Display modes carry no alpha, so the alpha formats are reported as their X counterparts
        // with the same colour layout.
        if (format == D3DFMT_A8R8G8B8) format = D3DFMT_X8R8G8B8;
        if (format == D3DFMT_A1R5G5B5) format = D3DFMT_X1R5G5B5;
        *mode = {parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.FullScreen_RefreshRateInHz,
                 format};
    }
    return D3D_OK;
}

STDMETHODIMP Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters) return invalidCall(Reason::InvalidCall, "GetCreationParameters: null parameters");
    *parameters = {adapter_, type(), focusWindow_, behaviorFlags_};
    return D3D_OK;
}

STDMETHODIMP Device::GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status)
{
    if (!status || swapChain != 0) return invalidCall(Reason::InvalidCall,
                                                      "GetRasterStatus: null status or swap chain %u", swapChain);
    *status = {FALSE, 0};
    return D3D_OK;
}

STDMETHODIMP Device::SetDialogBoxMode(BOOL enable)
{
    if (!enable) return D3D_OK;
    return invalidCall(Reason::Unsupported, "SetDialogBoxMode: dialogs over a full-screen device are not supported");
}

STDMETHODIMP_(void) Device::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp)
{
    // Keeps the ramp for GetGammaRamp to return; a null pointer is ignored.
    if (ramp) gamma_ = *ramp;
}

STDMETHODIMP_(void) Device::GetGammaRamp(UINT, D3DGAMMARAMP* ramp)
{
    if (ramp) *ramp = gamma_;
}

STDMETHODIMP_(UINT) Device::GetAvailableTextureMem() { return 512u << 20; }

STDMETHODIMP Device::EvictManagedResources() { return D3D_OK; }

// Copies the picture, so the application may release the surface afterwards. The checks come
// first, so a refused call keeps the previous cursor.
STDMETHODIMP Device::SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap)
{
    Surface* surface = find<Surface>(cursorBitmap);
    if (!surface) return invalidCall(Reason::InvalidCall, "SetCursorProperties: the surface is not one of this device");
    const Image& image = surface->image();
    if (image.format != D3DFMT_A8R8G8B8) return invalidCall(Reason::InvalidCall,
                                                            "SetCursorProperties: the cursor must be A8R8G8B8");
    if (xHotSpot >= image.width || yHotSpot >= image.height)
        return invalidCall(Reason::InvalidCall,
                           "SetCursorProperties: hot spot (%u,%u) outside the %ux%u image", xHotSpot, yHotSpot,
                           image.width, image.height);
    if (HRESULT hr = injected("SetCursorProperties"); FAILED(hr)) return hr;
    finishDrawing();
    cursorImage_.resize(size_t(image.width) * image.height);
    // Copied row by row because the surface's pitch may exceed a row's pixels: a 32-pixel row is
    // 128 bytes.
    for (UINT y = 0; y < image.height; ++y)
        std::memcpy(&cursorImage_[size_t(y) * image.width], image.bits + size_t(y) * image.pitch, image.width * 4);
    cursorWidth_ = image.width;
    cursorHeight_ = image.height;
    cursorHotX_ = xHotSpot;
    cursorHotY_ = yHotSpot;
    if (cursorVisible_) showCursorOnDisplay();
    return D3D_OK;
}

// The device cursor replaces the window's pointer while it is shown.
void Device::showCursorOnDisplay()
{
    // Width 0 means no picture has been set yet. ShowCursor(TRUE) then leaves the window's pointer
    // alone, and a later SetCursorProperties brings up the device cursor.
    if (cursorVisible_ && cursorWidth_ > 0)
        backend::setPointerImage(cursorImage_, int(cursorWidth_), int(cursorHeight_),
                                 POINT{LONG(cursorHotX_), LONG(cursorHotY_)});
    else
        backend::setPointerImage({}, 0, 0, POINT{0, 0});
}

STDMETHODIMP_(void) Device::SetCursorPosition(int x, int y, DWORD)
{
    // The position is recorded even while the cursor is hidden, but the real pointer moves only
    // while it is shown.
    cursorX_ = x;
    cursorY_ = y;
    if (cursorVisible_) backend::warpCursor(POINT{LONG(x), LONG(y)});
}

STDMETHODIMP_(BOOL) Device::ShowCursor(BOOL show)
{
    const BOOL was = cursorVisible_;
    cursorVisible_ = show != FALSE;
    showCursorOnDisplay();
    return was;
}

}  // namespace glow::d3d9::device
