// The service key's commands in the main window: the start-up step, the "License Key" button
// and the Help menu's way to the key sign-up page.
#include "app/Unit1.h"
#include "platform/Dialogs.h"
#include "platform/ExternalBrowser.h"
#include "platform/SecretStore.h"
#include "platform/widgets/Controls.h"
#include "search/KeyStore.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

namespace {

const QString StartupKeyCaption = QStringLiteral("Google Key");
const QString StartupKeyPrompt = QStringLiteral("Enter your Google Key here: ");
const QString KeyButtonCaption = QStringLiteral("Enter Google Key");
const QString GetKeyMessage =
    QStringLiteral("After clicking OK here you will be taken to a page\nat Google where you can get your "
                   "Google License key.\nThe key will be emailed to you after which you can \nenter it at "
                   "program startup or by clicking the\nbutton which says License Key.");

QString keyButtonPrompt(const QString &siteName)
{
    return QStringLiteral(
               "Here you can enter your Google Key for access\nto their automated services. Go to ") +
           siteName +
           QStringLiteral(
               "\n and register and they will email you your key.\n\nIf you have your key, enter it "
               "here and press 'Okay'");
}

// A key store on the program's settings file and the desktop keyring, reporting through the
// program's message boxes.
void withKeyStore(Dialogs &dialogs, QWidget *parent, const std::function<void(KeyStore &)> &use)
{
    // The store keeps a reference to the keyring, so the keyring is declared first. Both are
    // locals that live only for the call to use.
    KeychainSecretStore keyring(KeyStore::KeyringService);
    KeyStore store(DataPaths::settingsFile(), keyring,
                   [&dialogs, parent](const QString &text) { dialogs.showMessage(parent, text); });
    use(store);
}

} // namespace

// Both the button and the Help menu entry route their signals through handle rather than calling
// the slots directly.
void TForm1::buildKeyControls()
{
    KeyButton = new QPushButton(QStringLiteral("License Key"), centralWidget());
    nameControl(KeyButton, QStringLiteral("KeyButton"), true);
    m_stripButtons->addWidget(KeyButton);
    connect(KeyButton, &QPushButton::clicked, this, [this] { handle(&TForm1::KeyButtonClick); });

    GetKeyMenuItem = HelpMenu->addAction(QStringLiteral("Get Google Licence Key"));
    GetKeyMenuItem->setObjectName(QStringLiteral("GetKeyMenuItem"));
    connect(GetKeyMenuItem, &QAction::triggered, this, [this] { handle(&TForm1::GetKeyMenuItemClick); });
}

// When the settings file already has the key path, GetGoogleKey fills ServiceKey (possibly with
// "unassigned") and marks it acquired without asking. Otherwise KeyAcquired stays false and the
// user is asked, with the current key filled in. An entered value, even an empty one, is
// registered, which creates the key path, so the next start does not ask again.
void TForm1::ObtainServiceKey()
{
    m_forms.dialogs->guarded(this, [this] {
        withKeyStore(*m_forms.dialogs, this, [this](KeyStore &store) {
            if (store.GetGoogleKey(m_state.ServiceKey)) {
                m_state.KeyAcquired = true;
                return;
            }
            m_state.KeyAcquired = false;
            const std::optional<QString> entered = m_forms.dialogs->inputBox(
                this, StartupKeyCaption, StartupKeyPrompt, m_state.ServiceKey, false);
            // A cancelled box stores nothing, so the key path stays missing and the next start
            // asks again.
            if (!entered)
                return;
            m_state.ServiceKey = *entered;
            store.RegisterKey(m_state.ServiceKey);
        });
    });
}

// The prompt names the host of the sign-up URL; an unparsable or empty URL gives an empty host in
// the text. Unlike the start-up step, this runs every time the button is clicked and always writes
// to the store.
void TForm1::KeyButtonClick()
{
    const QString siteName = QUrl(m_state.Services.KeySignupUrl).host();
    const std::optional<QString> entered = m_forms.dialogs->inputBox(
        this, KeyButtonCaption, keyButtonPrompt(siteName), m_state.ServiceKey, true);
    if (entered)
        m_state.ServiceKey = *entered;
    // A cancelled box writes the current key again.
    withKeyStore(*m_forms.dialogs, this, [this](KeyStore &store) { store.RegisterKey(m_state.ServiceKey); });
}

// The message comes first, so the user reads it before the browser opens the sign-up page.
void TForm1::GetKeyMenuItemClick()
{
    m_forms.dialogs->showMessage(this, GetKeyMessage);
    BrowseURL(m_state.Services.KeySignupUrl);
}
