#include "PellorinStorage/SearchFolding.h"

namespace Pellorin::SearchFolding {

bool keptByFolding(char32_t c)
{
    return (c > 0 && c < 0x80) || (c >= 0xA0 && c <= 0x17F) ||
           (c >= 0x400 && c <= 0x45F && c != 0x401 && c != 0x451);
}

QString normalize(const QString& text)
{
    QString folded = text.normalized(QString::NormalizationForm_C);
    folded.replace(QChar(0x0451), QChar(0x0435));
    folded.replace(QChar(0x0401), QChar(0x0415));
    // The index's tokenizer stops reading a text at a nul, which a copied text may hold: nothing after
    // one, nor the letters just before it, would be found.
    folded.replace(QChar(0), QChar(u' '));
    return folded;
}

} // namespace Pellorin::SearchFolding
