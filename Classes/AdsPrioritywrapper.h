// Spaces the full-screen advertisements out: a request is passed to the host
// only if 30 seconds or more have gone by since the last one passed on or since
// the application last came back to the foreground. The moment is kept as a
// time of day in the stored "LAUNCHADSTARTTIME", so the spacing survives a restart.
#pragma once

#include "engine/base.h"

class AdsPrioritywrapper : public engine::Ref {
  public:
    static AdsPrioritywrapper* getInstance();

    // Stores the current time stamp and flushes.
    void AppEnterForeGround();
    // Passes the request on when DidShowAd() allows it, after storing the new stamp.
    void showAdvertisement(int slot);
    bool DidShowAd();
    void resetAdTime();

    static AdsPrioritywrapper* m_PtrAdsPrioritywrapper;

  private:
    AdsPrioritywrapper() = default;
};
