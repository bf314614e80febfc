/*
 * Keeps one program-wide set of hooks in a function-local static, which starts empty on first use.
 */
#include "ui/editor/EditorUserData.h"

namespace
{
EditorUserData& installed()
{
    static EditorUserData hooks;
    return hooks;
}
} // namespace

void EditorUserData::install (EditorUserData hooks) { installed() = std::move (hooks); }

const EditorUserData& EditorUserData::get() { return installed(); }
