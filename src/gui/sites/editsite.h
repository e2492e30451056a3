#pragma once

#include "core/recipe/recipedescription.h"
#include "core/recipe/siterecipe.h"

#include <QDialog>
#include <QStringList>

class LoginSecrets;

class Database;
class Prompter;
struct SiteEntry;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Edit Site": changes one site's name, category, search templates and login request, and the way
// the site is searched (its learnt request, a fresh visit of its form, or typing into its page)
// among the ways its learnt facts allow.
//
// Created once by the main window and reused; reset() refills every box for the site to edit.
// The outcome travels in tag(): 0 unchanged, 1 changed and not saved, 2 saved. Closing with tag 1
// (Cancel, Esc or the close box) asks before the changes are abandoned.
class TfrmEditSite final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmEditSite)

public:
    // Where Save moves a password typed into the login boxes (none: it stays there). Not owned.
    void setLoginSecrets(LoginSecrets *secrets) { m_secrets = secrets; }
    // db and prompter must outlive the dialog.
    TfrmEditSite(Database &db, Prompter &prompter, QWidget *parent = nullptr);

    // Fills the boxes from site and the category picker from the category list (names and IDs
    // in step, as the main window shows them), selects the site's category and sets tag 0.
    void reset(const QStringList &categoryNames, const QStringList &categoryIds, const SiteEntry &site);

    int tag() const { return m_tag; }

    // The request as the boxes hold it now, in readable form, with the site's charset and the exact
    // request for a sample term: what "Show Request..." shows (the login's password masked, unless
    // passwords says Shown).
    QString requestText(PasswordDisplay passwords = PasswordDisplay::Masked) const;
    void bShowRequestClick();

    // The way the way box holds, as stored (SiteRecipe::modeText), and whether the site's facts
    // allow the way stored as mode.
    QString replayMode() const;
    bool allowsReplayMode(const QString &mode) const;

    // A key typed in any of the five boxes, and a change of category or of the way: tag 1.
    void edNameKeyPress();
    void lstCategoriesChange();
    // Writes the boxes to the site's row; on success tag 2 and the dialog closes. A database error
    // is shown and the dialog stays open with the edits and the tag unchanged.
    void bOKClick();
    void bCancelClick();
    // True when the dialog may close: always unless tag is 1 and the user answers No.
    bool FormCloseQuery();

    // Every way of closing without saving (Cancel, Esc, the close box) passes here.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The site's recipe with the boxes' templates and login and the way box's way.
    SiteRecipe editedRecipe() const;

    Database &m_db;
    Prompter &m_prompter;
    LoginSecrets *m_secrets = nullptr;
    int m_tag = 0;
    bool m_filling = false;
    QString m_siteId;
    QString m_siteCategory;
    QStringList m_categoryIds;
    SiteRecipe m_recipe; // as read when the dialog was reset
    SiteRecipe::Way m_storedWay = SiteRecipe::Way::Request; // as the site is searched now

    QLineEdit *edName = nullptr;
    QComboBox *lstCategories = nullptr;
    QComboBox *lstReplayWay = nullptr;
    QLineEdit *txtURL = nullptr;
    QLineEdit *txtPosts = nullptr;
    QLineEdit *txtLoginURL = nullptr;
    QLineEdit *txtLoginPost = nullptr;
    QPushButton *bOK = nullptr;
    QPushButton *bCancel = nullptr;
    QPushButton *bShowRequest = nullptr;
};
