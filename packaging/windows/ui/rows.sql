-- Rows the wizard adds to tables wixl has already made, one statement a line.
-- The interface's font, and the dialog Windows Installer shows its own messages in.
INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'ListtreeDefault')
INSERT INTO `Property` (`Property`, `Value`) VALUES ('ErrorDialog', 'ErrorDlg')
-- The folder chosen on the folder page goes on to the elevated part of a per-machine installation.
UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;INSTALLDIR' WHERE `Property` = 'SecureCustomProperties'
-- The finish page's "Start listtree now", ticked; the program starts in Documents, as from the Start menu.
INSERT INTO `Property` (`Property`, `Value`) VALUES ('LAUNCHLISTTREE', '1')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('LaunchListtree', 226, 'PersonalFolder', '"[#listtree.exe]"')
-- The pages, shown only with the full interface (a double-click, msiexec without /q): welcome for
-- an installation, the question for a removal (Apps & features, msiexec /x), then progress; the
-- endings by how it went. Opened again once installed, the package has nothing to do: it shows
-- the finish page (where the outline goes, and the program started) and changes nothing.
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('WelcomeDlg', 'NOT Installed', 1297)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveDlg', 'REMOVE="ALL"', 1298)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('ProgressDlg', 'NOT Installed OR REINSTALL OR REMOVE="ALL"', 1299)
UPDATE `InstallUISequence` SET `Condition` = 'NOT Installed OR REINSTALL OR REMOVE="ALL"' WHERE `Action` = 'ExecuteAction'
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ExitDialog', -1)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('UserExit', -2)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('FatalError', -3)
-- The folders inside the install folder follow the one chosen on the folder page. Wine's installer
-- keeps the paths it worked out for them before the page, when the folder's field was left with
-- Return, and would install them there; these forget them before the paths are worked out for the
-- installation itself (as Windows forgets them, since the elevated part gets none of them).
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('ForgetPlatformsDir', 51, 'PlatformsDir', '')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('ForgetStylesDir', 51, 'StylesDir', '')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('ForgetNoticesDir', 51, 'NoticesDir', '')
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('ForgetPlatformsDir', 990)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('ForgetStylesDir', 991)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('ForgetNoticesDir', 992)
