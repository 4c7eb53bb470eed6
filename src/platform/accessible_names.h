#pragma once

class QWidget;

// Names every control of a window for screen readers, where the window itself named none:
// a picture button by the words of its tooltip (or of the caption laid over it), a field by
// the label that is its buddy, without the colon; the tooltip of a caption laid over a
// picture button becomes its description. Controls named in the window's form keep their
// names; buttons with a caption are read by it already.
void giveAccessibleNames(QWidget& window);
