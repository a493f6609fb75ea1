select *
from (
    select
        date_trunc(signup_date, isoweek) as signup_week,
        region,
        user_id
    from __ref('dim_users')
    where signup_date >= date_sub(current_date(), interval 26 week)
)
pivot (
    count(user_id) as signups
    for region in ('NA' as north_america, 'EMEA' as emea, 'APAC' as apac, 'LATAM' as latam)
)
order by signup_week desc
