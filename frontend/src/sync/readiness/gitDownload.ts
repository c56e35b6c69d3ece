// Where the "Install git" step sends a Windows builder: the host of the git project's download
// page. One place to change when the project's site moves.
export const GIT_DOWNLOAD_HOST = "git-scm.com";
