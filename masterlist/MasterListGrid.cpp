// The master list: the user's collected pages in a grid of the main window. Every way of adding
// a page ends in AddMasterListRow.
#include "app/Unit1.h"
#include "platform/widgets/Controls.h"

#include <QFrame>
#include <QHeaderView>
#include <QVBoxLayout>

void TForm1::buildMasterList()
{
    // Lies over the browser; its commands show and hide it.
    MasterListPanel = new QFrame(BrowserPanel);
    nameControl(MasterListPanel, QStringLiteral("MasterListPanel"));
    MasterListPanel->setFrameShape(QFrame::StyledPanel);
    MasterListPanel->setAutoFillBackground(true);
    MasterListPanel->setGeometry(0, 0, 905, 497);
    auto *layout = new QVBoxLayout(MasterListPanel);
    MasterListGrid = new StringGrid(3, MasterListPanel);
    nameControl(MasterListGrid, QStringLiteral("MasterListGrid"));
    MasterListGrid->setRowCount(1);
    MasterListGrid->horizontalHeader()->setDefaultSectionSize(350);
    // Rows of 15 pixels, or as tall as a line of the grid's font needs.
    QHeaderView *rows = MasterListGrid->verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(qMax(15, MasterListGrid->fontMetrics().height() + 2));
    layout->addWidget(MasterListGrid);
    MasterListPanel->hide();
}

void TForm1::writeMasterListHeader()
{
    MasterListGrid->setCell(0, 0, QStringLiteral("LINK TITLE"));
    MasterListGrid->setCell(1, 0, QStringLiteral("LINK URL"));
    MasterListGrid->setCell(2, 0, QStringLiteral("DESCRIPTION"));
}

// No check for duplicates, empty texts or the panel being shown. The description cell is left
// alone; a row that a clear removed comes back with an empty one.
void TForm1::AddMasterListRow(const QString &title, const QString &url)
{
    const int row = MasterListGrid->rowCount();
    MasterListGrid->setRowCount(row + 1);
    MasterListGrid->setCell(0, row, title);
    MasterListGrid->setCell(1, row, url);
}
