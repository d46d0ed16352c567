#pragma once

/*  The sample-edit dialogs of the editor: fade in and fade out (the shape of the
    curve), insert silence (seconds) and resample (the new rate). Each is an alert
    window over the editor, modal for the user, that returns at once and runs one
    processor command when the user confirms; Cancel, Escape or closing the window
    change nothing. The editor may
    be closed while one is open (a host closing its window): the dialog is then
    dismissed with it, nothing is edited and nothing of the editor is touched.
*/

class ZornaEditor;

namespace sampleeditdialogs
{
    /** "Varnex Zorna - Fade In" / "Varnex Zorna - Fade Out": the slope editor, shape 0 to start. */
    void showFade (ZornaEditor&, int program, int zone, bool fadeIn);

    /** "Varnex Zorna - Insert Silence": 0 to 10 s in steps of 0.1, 1.0 to start. */
    void showInsertSilence (ZornaEditor&, int program, int zone);

    /** "Varnex Zorna - Resample": the rates of the rate chooser, the zone's own (or
        44100) to start. Opens nothing without that zone. */
    void showResample (ZornaEditor&, int program, int zone);
}
