// The backend choice and the release of everything: the desktop backend
// serves unless selectHeadlessBackend (platform/headless/) chose the other
// since the last releasePlatform.
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/internal/backend.h"
#include "platform/sprites.h"

const Backend* platformBackend = &DesktopBackend;

bool headlessBackendSelected() { return platformBackend == &HeadlessBackend; }

std::int32_t readClockMs() { return platformBackend->readClockMs(); }

void releasePlatform()
{
    // Texts and sprites before the screen that owns their textures.
    releaseFonts();
    releaseSprites();
    releaseScreenTexts();
    releaseDisplay();
    releaseInput();
    releaseFontLibrary();
    forgetStopSignal();
    forgetWindowEvents();
    platformBackend->release();
    platformBackend = &DesktopBackend;
}
