// The main window: its tree, the tree's handlers, and the outline loader.
#pragma once

#include "platform/forms.h"
#include "platform/tree/virtual_string_tree.h"

#include <QString>

// What every node carries: the text it shows.
struct TNodeData {
    QString Caption;
};
using PNodeData = TNodeData*;

class TForm1 : public TForm {
public:
    TForm1();

    TVirtualStringTree* vst1;  // owned by the form (a child widget)

    void vst1InitNode(TBaseVirtualTree* Sender, PVirtualNode ParentNode, PVirtualNode Node,
                      TVirtualNodeInitStates& InitialStates);
    void vst1GetText(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType,
                     QString& CellText);
    void vst1NewText(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, const QString& NewText);
    void vst1SaveNode(TBaseVirtualTree* Sender, PVirtualNode Node, TStream& Stream);
    void FormCreate(QObject* Sender);

    // Replaces VTree's content with the outline in FileName; does nothing if there is no such
    // file. Lines that jump two or more levels deeper are reported and skipped.
    void LoadTreeFromFile(const QString& FileName, TVirtualStringTree* VTree);
};

extern TForm1* Form1;  // the main window, owned by the application
