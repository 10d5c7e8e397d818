// The audio-consent panel: the player opts out of (or back into) the host's
// audio capture and can open the privacy policy. The panel only asks the host
// and shows what the host answers ("SONIVEXSTATUSTRUE" / "SONIVEXSTATUSFALSE");
// the last answer lives in the stored "LastMicStatus".
#pragma once

#include "engine/scene.h"

namespace engine {
class MenuItem;
}

class SonivexView : public engine::Layer {
  public:
    SonivexView();
    ~SonivexView() override;
    const char* getClassName() const override { return "SonivexView"; }

    void onBoxBtnClicked();
    void OncheckMarkBtnClicked();
    void CloseButtonClicked();
    void OnPolicyBtnClicked();
    void OnCallBackSucceeded();
    void OnCallBackFailed();

    bool isRequestPending() const { return m_isRequestPending; }
    // True when the tick is shown (capture off).
    bool showsOptedOut() const;
    engine::MenuItem* getBoxButton() const { return m_boxButton; }
    engine::MenuItem* getTickButton() const { return m_tickButton; }

  private:
    void showCaptureOn(bool on);
    void ask(int isResume);

    engine::MenuItem* m_boxButton = nullptr;   // owned by the panel's menu
    engine::MenuItem* m_tickButton = nullptr;  // owned by the panel's menu
    bool m_isRequestPending = false;
};
