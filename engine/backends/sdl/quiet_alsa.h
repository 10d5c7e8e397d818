// Keeps alsa-lib's own error lines off standard error while the SDL backend's
// sound is alive. Without a sound card, opening the mixer through ALSA prints
// eight "ALSA lib ..." lines before SDL reports the failure, which the
// backend already says once in its own words; with a card they are the
// library's chatter about states the backend handles. SDL loads alsa-lib at
// run time; this loads the same library (one copy per process) and sets a
// handler that drops the lines, and puts the library's own handler back when
// it goes. Where alsa-lib is not installed it does nothing. Internal to the
// SDL backend.
#pragma once

namespace engine {

class QuietAlsa {
  public:
    QuietAlsa();
    ~QuietAlsa();
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

  private:
    using ErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
    using SetErrorHandler = int (*)(ErrorHandler);

    void* m_library = nullptr;
    SetErrorHandler m_setHandler = nullptr;
};

}  // namespace engine
