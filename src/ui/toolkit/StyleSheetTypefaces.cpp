/*
 * Serves the toolkit's two embedded faces, upright and italic, and lets style sheets share one
 * pair of them. The shared pair is tracked by a weak pointer only, so it lives exactly as long as
 * some caller keeps the returned pointer. Lookup goes by the font's italic flag alone: the family
 * name and weight asked for make no difference.
 */
#include "ui/toolkit/StyleSheet.h"

#include "RivettaBinaryData.h"

namespace
{
juce::Typeface::Ptr createEmbedded (bool italic)
{
    return italic ? juce::Typeface::createSystemTypefaceFor (RivettaBinaryData::Poppins_600SemiBold_Italic_ttf,
                                                             (size_t) RivettaBinaryData::Poppins_600SemiBold_Italic_ttfSize)
                  : juce::Typeface::createSystemTypefaceFor (RivettaBinaryData::Poppins_600SemiBold_ttf,
                                                             (size_t) RivettaBinaryData::Poppins_600SemiBold_ttfSize);
}
} // namespace

StyleSheet::Typefaces::Typefaces() : semiBold (createEmbedded (false)), semiBoldItalic (createEmbedded (true)) {}

juce::MemoryBlock StyleSheet::Typefaces::getFontData (bool italic)
{
    return italic ? juce::MemoryBlock (RivettaBinaryData::Poppins_600SemiBold_Italic_ttf,
                                       (size_t) RivettaBinaryData::Poppins_600SemiBold_Italic_ttfSize)
                  : juce::MemoryBlock (RivettaBinaryData::Poppins_600SemiBold_ttf,
                                       (size_t) RivettaBinaryData::Poppins_600SemiBold_ttfSize);
}

std::shared_ptr<StyleSheet::Typefaces> StyleSheet::getSharedTypefaces()
{
    // One holder while any style sheet keeps it; a later style sheet creates the faces again.
    static juce::SpinLock lock;
    static std::weak_ptr<Typefaces> current;

    // Held over both the check and the creation, so two threads arriving together cannot each
    // build a pair.
    const juce::SpinLock::ScopedLockType scope (lock);

    // Taking a strong pointer in one step keeps the pair from being destroyed between the test and
    // the return.
    if (auto live = current.lock())
        return live;

    auto made = std::make_shared<Typefaces>();
    current = made;
    return made;
}

juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    return font.isItalic() ? typefaces->semiBoldItalic : typefaces->semiBold;
}
