/*
 * Shows a table of products with their installed and available versions, and downloads and starts
 * their installers. The constructor requests the table; the reply arrives as a change message and
 * becomes versionTable, while the timer repeats the request as long as there are no rows. Painting
 * does more than draw: it creates each row's link and button, and sets the button from the
 * versions and from the installer file found on disk. A click reads the same row and file again,
 * and either queues the download or checks and starts the installer. Button index and row index
 * must therefore stay equal.
 */
#include "ui/account/AutoUpdaterUI.h"

#include "framework/DataFolders.h"
#include "framework/Ranges.h"
#include "online/AutoUpdater.h"
#include "online/ServiceSettings.h"
#include "platform/Clock.h"
#include "platform/InstallerRunner.h"
#include "platform/ModuleFile.h"
#include "platform/OutsideText.h"
#include "platform/PrivateFolder.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Three days, or 259,200,000 milliseconds.
constexpr juce::int64 oldInstallerAgeMs = (juce::int64) 3 * 24 * 60 * 60 * 1000;

// Serves as the key that picks the versions reply out of the client's replies.
juce::String versionsAddress() { return API_Adaptor::makeRequestUrl (API_Adaptor::currentVersionsPath).toString (false); }

// localInstallerFile returns an empty File for a name it refuses, and that counts as not present.
bool isPresent (const juce::File& file) { return file != juce::File() && file.existsAsFile(); }
} // namespace

AutoUpdaterUI::AutoUpdaterUI (AutoUpdater* updaterToShow, juce::ValueTree userDataToRead)
    : updater (updaterToShow), userData (std::move (userDataToRead))
{
    cleanUpdatesFolder();

    // Listening starts before the request, so that its answer cannot be missed.
    client.addChangeListener (this);
    requestVersions();

    setSize (width, height);
    startTimer (timerIntervalMs);
}

AutoUpdaterUI::~AutoUpdaterUI()
{
    stopTimer();
    client.removeChangeListener (this);
}

void AutoUpdaterUI::cleanUpdatesFolder()
{
    const auto folder = updatesFolder();
    // a link in its place leads elsewhere, where nothing is ours to delete
    if (! folder.isDirectory() || folder.isSymbolicLink())
        return;

    const auto now = Clock::getCurrentTimeMillis();
    // Subfolders are searched too, but links are not followed out of the folder. Age counts from
    // the last modification, so an installer fetched within three days is kept for its click.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.pkg;*.exe", juce::File::FollowSymlinks::no))
        if (now - file.getLastModificationTime().toMilliseconds() > oldInstallerAgeMs)
            file.deleteFile();
}

void AutoUpdaterUI::requestVersions()
{
    client.requestCurrentVersions();
    // The wait before the next retry is measured afresh once this request has ended.
    idleSeen = false;
}

//==============================================================================
bool AutoUpdaterUI::hasInstalledVersion (const juce::String& product) const
{
    // The product name is turned into text that can name a tree node; if nothing is left of it,
    // the product counts as not installed. The node's existence decides, not its version, so a
    // node without a "version" is installed at 0.0.
    const auto name = makeIdentifierText (product);
    return name.isNotEmpty() && userData.getChildWithName (name).isValid();
}

float AutoUpdaterUI::getInstalledVersion (const juce::String& product) const
{
    if (! hasInstalledVersion (product))
        return 0.0f;
    return (float) userData.getChildWithName (makeIdentifierText (product)).getProperty ("version", 0.0f);
}

juce::File AutoUpdaterUI::localInstallerFile (const juce::URL& download)
{
    juce::String subPath;
    // Decoding comes before the name is cut out, so a separator that appears through decoding is
    // cut at as well. Text that cannot be decoded gives no file.
    if (! OutsideText::decodeUrlText (API_Adaptor::normalisePath (download.getSubPath (false)), subPath))
        return {};

    const auto path = "\\" + subPath;
    // Takes what follows the last separator of either kind: "\files/Setup.exe" gives "Setup.exe".
    // A path that ends in a separator leaves an empty name, which is refused below.
    const auto name = API_Adaptor::normalisePath (path.substring (juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1));

    if (name.isEmpty() || name == "." || name == ".." || name.containsChar (':'))
        return {};

    // The name holds no separator and is no dot segment, so the file lies directly in "Updates". A folder
    // of that name is never deleted to make room: that row simply has no installer.
    const auto file = updatesFolder().getChildFile (name);
    return file.isDirectory() ? juce::File() : file;
}

juce::String AutoUpdaterUI::getCheckingText (juce::uint32 millisecondCounter)
{
    // One to four dots, one more each quarter second: a counter of 2600 leaves 600, and 600 / 250
    // + 1 gives 3.
    const auto dots = juce::String::repeatedString (".", (int) (millisecondCounter % 1000) / 250 + 1);
    return dots + " Checking Online " + dots;
}

//==============================================================================
void AutoUpdaterUI::timerCallback()
{
    // Without rows the table is asked for again, waiting longer after each failed or empty answer.
    if (! hasRows())
    {
        const auto now = Clock::getMillisecondCounter();

        // The delay runs from the first tick that finds the client idle, so the time a slow
        // request or download takes does not count towards it.
        if (client.isThreadRunning() || client.hasPendingRequests())
        {
            idleSeen = false;
        }
        else if (! idleSeen)
        {
            idleSeen = true;
            idleSince = now;
        }
        else if (now - idleSince >= (juce::uint32) retryDelayMs)
        {
            // The unsigned difference stays right when the millisecond counter wraps round to
            // zero. The delay is doubled after each retry up to longestRetryMs, so a service that
            // is down gets asked less and less often.
            requestVersions();
            retryDelayMs = juce::jmin (retryDelayMs * 2, longestRetryMs);
        }
    }

    // Repainting also keeps the buttons current, since paint looks for the installer files: a
    // finished download shows up at a later tick even if no message says so.
    repaint();
}

void AutoUpdaterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &client)
        return;

    client.purgeOldReplies();

    // Only the versions reply may become the table: the client also announces finished downloads.
    const auto reply = client.getReplyFor (juce::URL (versionsAddress()));
    // Passes over a missing or invalid reply, and the very tree already shown, which can be
    // announced again when a download finishes.
    if (reply.request.isEmpty() || ! reply.response.isValid() || reply.response == versionTable)
        return;

    // rows once shown are not traded for an answer without any
    if (hasRows() && reply.response.getNumChildren() == 0)
        return;

    // Painting reads this tree from now on, and hasRows() stops the retries once it has children.
    versionTable = reply.response;
    repaint();
}

//==============================================================================
void AutoUpdaterUI::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto textColour = findColour (StyleSheet::textColourId);

    if (! hasRows())
    {
        g.setColour (textColour);
        g.setFont (juce::Font (15.0f));
        g.drawText (getCheckingText (Clock::getMillisecondCounter()), getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // Four equal columns between margins of 20: a width of 440 gives 100 each, so column 1 starts
    // at 120 and is 98 wide, which leaves a gap of 2.
    const auto w = (float) (getWidth() - 40) / 4.0f;

    g.setColour (textColour);
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Software", juce::Rectangle<float> (20.0f, 10.0f, w, 20.0f), juce::Justification::centred, false);
    g.drawText ("Installed", juce::Rectangle<float> (w + 20.0f, 10.0f, w, 20.0f), juce::Justification::centred, false);
    g.drawText ("Available", juce::Rectangle<float> (2.0f * w + 20.0f, 10.0f, w, 20.0f), juce::Justification::centred, false);

    const auto numRows = versionTable.getNumChildren();
    const auto site = ServiceSettings::getSiteAddress();
    // Without a secure site address the product links are still made, but with an empty address.
    const bool siteUsable = ServiceSettings::isSecureAddress (site);

    for (int i = 0; i < numRows; ++i)
    {
        const auto row = versionTable.getChild (i);
        // Rows are 20 high and 22 apart below the headings, so row 2 starts at 78.
        const auto top = 34.0f + 22.0f * (float) i;
        const auto product = row.getProperty ("product").toString();
        const auto cell = [&] (int column) { return juce::Rectangle<float> ((float) column * w + 20.0f, top, w - 2.0f, 20.0f); };

        g.setColour (findColour (StyleSheet::listBackgroundColourId).withRotatedHue (0.02f * (float) i).withAlpha ((juce::uint8) 230));
        for (int column = 0; column < 3; ++column)
            g.fillRect (cell (column));

        // True the first time row i is painted. The link must be made before the button further
        // down is added, because that raises the size and this test would then fail.
        if (i == actionButtons.size())
        {
            const auto address = siteUsable ? site + "products/" + makeIdentifierText (product) : juce::String();
            auto* link = linkButtons.add (new juce::HyperlinkButton (product, juce::URL (address)));
            link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            link->setTooltip (address);
            link->setBounds (cell (0).toNearestInt());
            addAndMakeVisible (link);
        }

        // Narrowed to float like the installed version, so that equal version numbers compare
        // equal in updateActionButton.
        const auto available = (float) row.getProperty ("version").toString().getDoubleValue();

        g.setColour (textColour);
        g.setFont (juce::Font (15.0f));
        g.drawText (juce::String (getInstalledVersion (product), 2), cell (1), juce::Justification::centred, false);
        g.drawText (juce::String (available, 2), cell (2), juce::Justification::centred, false);

        const auto file = localInstallerFile (juce::URL (row.getProperty ("download").toString()));

        if (i == actionButtons.size())
        {
            auto* button = actionButtons.add (new juce::TextButton ("Download", "Download"));
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xFFFFA500));
            button->setToggleState (true, juce::dontSendNotification);
            button->setConnectedEdges (juce::Button::ConnectedOnLeft);
            button->addListener (this);
            addAndMakeVisible (button);
        }

        // From here a button exists for row i, whether made in this pass or an earlier one.
        auto* button = actionButtons[i];
        updateActionButton (*button, product, available, file);
        button->setBounds (cell (3).toNearestInt());
    }

    // the component grows to hold every row, never shrinks
    const auto needed = 34 + 22 * numRows + 45;
    if (getHeight() < needed)
        setSize (getWidth(), needed);
}

void AutoUpdaterUI::updateActionButton (juce::TextButton& button, const juce::String& product, float available, const juce::File& file)
{
    // Runs for each row on each paint, so the label follows the disk: the same product goes from
    // "Download" or "Get Update" to "Install" once its file is there.
    const bool present = isPresent (file);

    if (! hasInstalledVersion (product))
    {
        if (present)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::accentColourId));
        }
        else
        {
            button.setButtonText ("Download");
        }
        return;
    }

    const auto installed = getInstalledVersion (product);

    if (installed < available)
    {
        if (present)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF0000FF));
            button.setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::accentColourId));
            button.setColour (StyleSheet::panelColourId, juce::Colour (0xFF008000));
        }
        else
        {
            button.setButtonText ("Get Update");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF008000));
            button.setColour (StyleSheet::panelColourId, juce::Colour (0xFF9ACD32));
        }
        button.setToggleState (true, juce::dontSendNotification);
    }
    else if (installed == available)
    {
        button.setButtonText ("Up To Date");
        // A disabled button sends no click, so the version already installed is not fetched again.
        button.setEnabled (false);
        button.setColour (StyleSheet::panelColourId, juce::Colour (0xFFD3D3D3));
        // the installer is no longer needed
        if (present)
            file.deleteFile();
    }
}

//==============================================================================
void AutoUpdaterUI::buttonClicked (juce::Button* button)
{
    // Paint adds one button per row in row order, so the button's index is the row's index. A
    // sender that is not one of them gives -1.
    const auto index = actionButtons.indexOf (dynamic_cast<juce::TextButton*> (button));
    if (index < 0 || ! versionTable.isValid())
        return;

    const auto row = versionTable.getChild (index);
    if (! row.isValid())
        return;

    const juce::URL download (row.getProperty ("download").toString());
    // Worked out from the row again rather than remembered from paint, so the click acts on what
    // is on disk now.
    const auto file = localInstallerFile (download);
    if (file == juce::File())
        return;

    // Installing takes two clicks: the first queues the download and returns, and a later one
    // finds the file and starts it.
    if (! file.exists())
    {
        // only from the service's own https hosts; a missing "Updates" is made for the user alone (what
        // is found in it is checked again before it runs)
        if (ServiceSettings::isAllowedServiceAddress (download))
        {
            PrivateFolder::ensure (updatesFolder());
            client.queueDownload (download, file.getFullPathName());
        }
        return;
    }

    if (! file.existsAsFile())
        return;

    if (! startInstaller (file, row))
    {
        reportInstallerFailure();
        // the next click downloads it again
        file.deleteFile();
        // With the file gone, the next paint takes the label back from "Install" to the download
        // text.
        repaint();
        return;
    }

    // The module file stays where it is: the installer replaces it, and the host may have to let go first.
    if (ModuleFile::get().getFileNameWithoutExtension() == "QM Rivetta")
        API_Adaptor::showMessage ("You may need to quit the DAW to Install");

    // Reached just when the installer has started; after a failure the table stays up for another
    // try.
    setVisible (false);
}

bool AutoUpdaterUI::startInstaller (const juce::File& installer, const juce::ValueTree& row)
{
    const auto folder = updatesFolder();

    // These checks run at the click, not at the download, so a file that was already in the folder
    // goes through them too. The folder comes first, because what is known about a file in it
    // depends on who can change the folder.
    if (! PrivateFolder::isPrivate (folder) || ! PrivateFolder::isPlainFileIn (installer, folder))
    {
        juce::Logger::writeToLog ("Installer refused: \"Updates\" or the installer is not the user's own");
        return false;
    }

    const auto digest = row.getProperty ("sha256").toString();
    // The digest is compared when the row carries one; blank text counts as none.
    if (digest.trim().isNotEmpty() && ! matchesSha256 (installer, digest))
    {
        juce::Logger::writeToLog ("Installer refused: it does not match its SHA-256");
        return false;
    }

    // The expected signer goes along with the file, and a false result takes the same path in
    // buttonClicked as a refusal above: report, delete, repaint.
    return InstallerRunner::getCurrent()->start (installer, ServiceSettings::getInstallerSigner());
}

void AutoUpdaterUI::reportInstallerFailure() { sendErrorReport ("ERROR", "Could not run installer"); }

//==============================================================================
void showUpdater (AutoUpdater* updater, juce::ValueTree userData, InternalPlugin* owner)
{
    // The window receives the component through the unique_ptr, so nothing here keeps or deletes
    // it. The owner is passed on so that the window can be tied to a processor.
    SettingsWindow::open ("Quillmarsh Software Plugins", std::make_unique<AutoUpdaterUI> (updater, std::move (userData)), owner);
}
