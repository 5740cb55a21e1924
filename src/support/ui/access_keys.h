// Access keys (the letters marked with "&" in captions) that behave at once
// and all of them, where Qt would delay one or leave one out.
#pragma once

class QAbstractButton;
class QLabel;

namespace kelvara::support {

// Every access key of the label's caption moves to its buddy, not only the
// first, which is all Qt gives a label ("&Error creating a &database:":
// Alt+E and Alt+D). Call it once the buddy is set.
void addEveryAccessKey(QLabel* label);

// The button's access key clicks it at once. Qt shows a pressed button for a
// moment first and clicks only then, so that an Enter typed within that
// moment closes the dialog with the old value while the button changes after.
void clickAtOnceOnAccessKey(QAbstractButton* button);

} // namespace kelvara::support
