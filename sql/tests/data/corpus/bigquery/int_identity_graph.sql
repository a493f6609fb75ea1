with logins as (
    select * from __ref('stg_app__logins')
),
ga_users as (
    select distinct user_pseudo_id, user_id from __ref('stg_ga4__events') where user_id is not null
),
crm as (
    select * from __ref('stg_crm__contacts_deduped')
)

select
    g.user_pseudo_id,
    any_value(l.customer_id) as customer_id,
    array_agg(distinct g.user_id ignore nulls) as app_user_ids,
    array_agg(distinct c.contact_id ignore nulls) as crm_contact_ids,
    count(distinct l.customer_id) > 1 as is_shared_device,
    min(l.logged_in_at) as first_login_at
from ga_users g
left join logins l on l.user_id = g.user_id
left join crm c on lower(c.email) = lower(l.email)
group by g.user_pseudo_id
