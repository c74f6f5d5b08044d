#include "core/pdf/internal/page_objects.h"

#include <exception>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace zerlino {

std::vector<PageComment> commentsOfPage(QPDFObjectHandle page) {
    std::vector<PageComment> comments;
    if (!page.isDictionary()) return comments;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return comments;
    for (auto annot : annots.getArrayAsVector()) {
        if (!annot.isDictionary()) continue;
        PageComment c;
        c.objectId = annot.isIndirect() ? annot.getObjectID() : 0;
        try {
            QPDFObjectHandle contents = annot.getKey("/Contents");
            if (contents.isString()) c.contents = contents.getStringValue();
        } catch (const std::exception&) {
            // An unreadable /Contents is a comment without text.
        }
        comments.push_back(std::move(c));
    }
    return comments;
}

void dropComments(QPDF& pdf, const std::set<int>& objectIds) {
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        for (int i = annots.getArrayNItems() - 1; i >= 0; --i) {
            QPDFObjectHandle item = annots.getArrayItem(i);
            if (item.isIndirect() && objectIds.count(item.getObjectID())) annots.eraseItem(i);
        }
    }
}

}  // namespace zerlino
