// module dalvo
