/*
 * Keeps the process-wide application pointer and the GL context attributes, and turns the host's
 * lifecycle calls into the application's own hooks. launch runs the attribute hook before the
 * finish-launching hook and returns the second one's result.
 */
#include "engine/application.h"

#include "engine/director.h"
#include "engine/log.h"
#include "engine/trace.h"

namespace engine {

namespace {
Application* g_application = nullptr;
GLContextAttrs g_contextAttrs;
}  // namespace

Application::Application() {
    ENGINE_ASSERT(g_application == nullptr, "only one application may exist");
    g_application = this;
}

Application::~Application() {
    // Only the registered instance clears the pointer; getInstance gives null from then on.
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() {
    return g_application;
}

void Application::setGLContextAttrs(const GLContextAttrs& attrs) {
    g_contextAttrs = attrs;
}

GLContextAttrs Application::getGLContextAttrs() {
    return g_contextAttrs;
}

bool Application::launch() {
    initGLContextAttrs();
    return applicationDidFinishLaunching();
}

void Application::enterBackground() {
    // A repeated notice is dropped, so the background and foreground hooks strictly alternate. The
    // flag changes before the hook runs, so a nested call returns at once.
    if (m_inBackground) return;
    m_inBackground = true;
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (!m_inBackground) return;
    m_inBackground = false;
    applicationWillEnterForeground();
}

bool Application::openURL(const std::string& address) {
    trace("url", {{"address", address}});
    Backend* backend = Director::getInstance()->getBackend();
    // With no backend the caller gets false, though the trace call has already been made.
    if (!backend) return false;
    return backend->openUrl(address);
}

}  // namespace engine
