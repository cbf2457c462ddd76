// The web view's window shows its toolkit's light grey, then WebKit's white,
// until the page has drawn: for half a second or more, seconds on a cold
// start, in a window whose page is black. The framework builds that window
// in WebKit's helper process through functions it looks up by name at run
// time; the plug-in is linked with --wrap=dlsym, so the lookup of the view's
// constructor comes here and gets one that first makes the toolkit's windows
// and the view itself black.
#include <dlfcn.h>

#include <cstring>

extern "C" void* __real_dlsym(void* handle, const char* symbol);

namespace {

struct Rgba {  // GdkRGBA
    double red, green, blue, alpha;
};

// GTK's and WebKit's functions, as the framework found them.
struct Toolkit {
    void* gtk = nullptr;  // the library the framework took GTK's functions from
    void* (*newView)(void* settings) = nullptr;
    void (*setViewBackground)(void* view, const Rgba* colour) = nullptr;
};

Toolkit toolkit;

constexpr char kBlackWindows[] = "window, scrolledwindow { background-color: #000000; }";
constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION

template <typename Function>
Function find(void* library, const char* name) {
    return library != nullptr ? reinterpret_cast<Function>(__real_dlsym(library, name)) : nullptr;
}

void blackenWindows() {
    const auto newProvider = find<void* (*)()>(toolkit.gtk, "gtk_css_provider_new");
    const auto load =
        find<int (*)(void*, const char*, long, void**)>(toolkit.gtk, "gtk_css_provider_load_from_data");
    const auto screen = find<void* (*)()>(toolkit.gtk, "gdk_screen_get_default");
    const auto addProvider =
        find<void (*)(void*, void*, unsigned)>(toolkit.gtk, "gtk_style_context_add_provider_for_screen");
    if (newProvider == nullptr || load == nullptr || screen == nullptr || addProvider == nullptr) return;
    void* provider = newProvider();
    if (provider != nullptr && screen() != nullptr && load(provider, kBlackWindows, -1, nullptr) != 0)
        addProvider(screen(), provider, kApplicationPriority);
}

void* newBlackView(void* settings) {
    blackenWindows();
    void* view = toolkit.newView(settings);
    if (view != nullptr && toolkit.setViewBackground != nullptr) {
        const Rgba black{0.0, 0.0, 0.0, 1.0};
        toolkit.setViewBackground(view, &black);
    }
    return view;
}

}  // namespace

extern "C" void* __wrap_dlsym(void* handle, const char* symbol) {
    void* found = __real_dlsym(handle, symbol);
    if (found == nullptr || symbol == nullptr) return found;
    if (std::strcmp(symbol, "gtk_plug_new") == 0) toolkit.gtk = handle;
    if (std::strcmp(symbol, "webkit_web_view_new_with_settings") != 0) return found;
    toolkit.newView = reinterpret_cast<void* (*)(void*)>(found);
    toolkit.setViewBackground =
        find<void (*)(void*, const Rgba*)>(handle, "webkit_web_view_set_background_color");
    return reinterpret_cast<void*>(&newBlackView);
}
