with contacts as (
    select * from __source('hubspot', 'contacts')
)

select
    latest.*
from (
    select
        array_agg(c order by c.updated_at desc, c._fivetran_synced desc limit 1)[offset(0)] as latest
    from contacts as c
    where c.email is not null
    group by lower(trim(c.email))
)
