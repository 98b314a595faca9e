-- Rows the wizard adds to tables wixl has already made, one statement a line.
-- The interface's font, and the dialog Windows Installer shows its own messages in.
INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'ListtreeDefault')
INSERT INTO `Property` (`Property`, `Value`) VALUES ('ErrorDialog', 'ErrorDlg')
-- The finish page's "Start listtree now", ticked; the program starts in Documents, as from the Start menu.
INSERT INTO `Property` (`Property`, `Value`) VALUES ('LAUNCHLISTTREE', '1')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('LaunchListtree', 226, 'PersonalFolder', '"[#listtree.exe]"')
-- The pages, shown only with the full interface (a double-click, msiexec without /q): welcome for
-- an installation, the question for a removal, then progress; the endings by how it went.
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('WelcomeDlg', 'NOT Installed OR REINSTALL', 1297)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveDlg', 'Installed AND NOT REINSTALL', 1298)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ProgressDlg', 1299)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ExitDialog', -1)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('UserExit', -2)
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('FatalError', -3)
